/** The dialog that copies a template to one or several members, reporting partial success. */
import { useMemo, useState } from "react";
import { Button, Modal } from "../../components";
import { toUserMessage } from "../../errors";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { useGymStore } from "../../session/gym/gymStore";
import { bulkAssignOutcome, toggleInOrder } from "./bulkAssign";
import type { Routine } from "./routineModel";
import { routineStore } from "./routineStore";
import { nameLookup, useGymPeople } from "./useGymPeople";

export interface AssignTemplateModalProps {
  isOpen: boolean;
  template: Routine | null;
  preselectedClientId?: string;
  onClose(): void;
  onAssigned?(succeeded: string[]): void;
}

export function AssignTemplateModal(props: AssignTemplateModalProps) {
  // Each opening starts from its template and member: no choice or result of the last one shows.
  return props.isOpen ? <AssignTemplateDialog {...props} /> : null;
}

function AssignTemplateDialog({ template, preselectedClientId, onClose, onAssigned }: AssignTemplateModalProps) {
  const { t } = useAppTranslation();
  const gymId = useGymStore((state) => state.gym?.id ?? null);
  const members = useGymPeople(gymId, "members");
  const optionIds = useMemo(() => members.map((m) => m.id), [members]);
  const names = useMemo(() => nameLookup(members), [members]);
  const [selected, setSelected] = useState<string[]>(() => (preselectedClientId ? [preselectedClientId] : []));
  const [validation, setValidation] = useState<string | null>(null);
  const [result, setResult] = useState<string | null>(null);
  const [assigning, setAssigning] = useState(false);

  const select = (next: string[]) => {
    setSelected(next);
    setValidation(null);
  };

  const confirm = async () => {
    if (!template || selected.length === 0) {
      setValidation(t("routines.assignModal.clientRequired"));
      return;
    }
    setAssigning(true);
    setResult(null);
    try {
      const results = await routineStore.getState().assignTemplateToClients(template.id, selected);
      const outcome = bulkAssignOutcome(results, (id) => names.get(id) ?? id);
      if (outcome.kind === "all") {
        onAssigned?.(outcome.succeeded);
        onClose();
        return;
      }
      setSelected(outcome.retryIds);
      if (outcome.succeeded.length > 0) onAssigned?.(outcome.succeeded);
      setResult(
        outcome.kind === "none"
          ? t("bulkAssign.noneAssigned")
          : t("bulkAssign.partial", { done: outcome.succeeded.length, total: results.length, names: outcome.failedNames }),
      );
    } catch (error) {
      setResult(toUserMessage(error));
    } finally {
      setAssigning(false);
    }
  };

  const count = selected.filter((id) => optionIds.includes(id)).length;

  return (
    <Modal
      isOpen
      onClose={() => {
        if (!assigning) onClose();
      }}
      size="md"
      title={t("routines.assignModal.title", { name: template?.name ?? "" })}
      footer={
        <>
          <Button variant="outline" onClick={onClose} disabled={assigning}>
            {t("common.cancel")}
          </Button>
          <Button onClick={() => void confirm()} loading={assigning} disabled={selected.length === 0}>
            {selected.length > 1 ? t("bulkAssign.assignTo", { count: selected.length }) : t("routines.assignModal.confirmCta")}
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-4">
        <p className="text-sm text-text-secondary">{t("routines.assignModal.body")}</p>
        {members.length === 0 ? (
          <p className="text-sm">{t("bulkAssign.noTargets")}</p>
        ) : (
          <div className="flex flex-col gap-2">
            <div className="flex items-center justify-between text-sm">
              <span>{t("bulkAssign.selectedCount", { count })}</span>
              <span className="flex gap-2">
                <Button variant="ghost" size="sm" disabled={assigning} onClick={() => select([...optionIds])}>
                  {t("bulkAssign.selectAll")}
                </Button>
                <Button variant="ghost" size="sm" disabled={assigning} onClick={() => select([])}>
                  {t("bulkAssign.clearSelection")}
                </Button>
              </span>
            </div>
            <ul className="max-h-64 overflow-y-auto rounded-lg border border-border" aria-label={t("routines.assignModal.clientLabel")}>
              {members.map((member) => (
                <li key={member.id} className="border-b border-border last:border-b-0">
                  <label className="flex cursor-pointer items-center gap-2 px-3 py-2 text-sm">
                    <input
                      type="checkbox"
                      checked={selected.includes(member.id)}
                      disabled={assigning}
                      onChange={() => select(toggleInOrder(optionIds, selected, member.id))}
                    />
                    {member.name}
                  </label>
                </li>
              ))}
            </ul>
          </div>
        )}
        {validation && <p className="text-sm text-danger-fg">{validation}</p>}
        <p className="text-sm text-warning">{t("routines.assignModal.replacesActive")}</p>
        {result && (
          <p className="text-sm text-danger-fg" role="alert">
            {result}
          </p>
        )}
      </div>
    </Modal>
  );
}
