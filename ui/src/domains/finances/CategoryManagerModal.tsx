/** The category manager: adds, renames, orders, archives and restores the gym's finance categories. */
import { useState } from "react";
import { Archive, ArrowDown, ArrowUp, Pencil, Plus, Undo2 } from "lucide-react";
import { Badge, Button, Input, Modal, Select, Spinner } from "../../components";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { toUserMessage } from "../../errors/toUserMessage";
import { MAX_CATEGORY_NAME_LENGTH, categoryNameProblem, financeCategoryLabel } from "./financeCategories";
import type { FinanceCategory, FinanceCategoryType, MoveDirection } from "./financeModel";

export interface CategoryManagerModalProps {
  isOpen: boolean;
  onClose: () => void;
  categories: readonly FinanceCategory[];
  onCreate: (input: { name: string; type: FinanceCategoryType }) => Promise<void>;
  onRename: (id: string, name: string) => Promise<void>;
  onArchive: (id: string) => Promise<void>;
  onRestore: (id: string) => Promise<void>;
  onMove: (id: string, direction: MoveDirection) => Promise<void>;
}

function TypePill({ type }: { type: FinanceCategoryType }) {
  const { t } = useAppTranslation();
  return <Badge variant={type === "income" ? "success" : "danger"}>{t(`finances.types.${type}`)}</Badge>;
}

export function CategoryManagerModal(props: CategoryManagerModalProps) {
  // Each opening starts fresh: a rename left open, a refusal or a typed name do not outlive the dialog.
  return props.isOpen ? <CategoryManagerDialog {...props} /> : null;
}

function CategoryManagerDialog({
  onClose,
  categories,
  onCreate,
  onRename,
  onArchive,
  onRestore,
  onMove,
}: CategoryManagerModalProps) {
  const { t } = useAppTranslation();
  const [name, setName] = useState("");
  const [type, setType] = useState<FinanceCategoryType>("income");
  const [nameError, setNameError] = useState<string | undefined>();
  const [adding, setAdding] = useState(false);
  const [busyId, setBusyId] = useState<string | null>(null);
  // `opened` is the name the rename started from: left as it was, nothing is written over another device's rename.
  const [editing, setEditing] = useState<{ id: string; name: string; opened: string; error?: string } | null>(null);
  const [actionError, setActionError] = useState<string | null>(null);

  const live = categories.filter((category) => !category.archived);
  const archived = categories.filter((category) => category.archived);
  const rowsLocked = busyId !== null;

  /** One row action at a time; its failure stays visible until the next one starts. */
  const runRowAction = async (id: string, action: () => Promise<void>): Promise<boolean> => {
    setBusyId(id);
    setActionError(null);
    try {
      await action();
      return true;
    } catch (failure) {
      setActionError(toUserMessage(failure));
      return false;
    } finally {
      setBusyId(null);
    }
  };

  const add = async () => {
    const trimmed = name.trim();
    const problem = categoryNameProblem(trimmed);
    if (problem) {
      setNameError(t(problem, { max: MAX_CATEGORY_NAME_LENGTH }));
      return;
    }
    setAdding(true);
    setActionError(null);
    try {
      await onCreate({ name: trimmed, type });
      setName("");
    } catch (failure) {
      setActionError(toUserMessage(failure));
    } finally {
      setAdding(false);
    }
  };

  const saveRename = async () => {
    if (!editing) return;
    const trimmed = editing.name.trim();
    const problem = categoryNameProblem(trimmed);
    if (problem) {
      setEditing({ ...editing, error: t(problem, { max: MAX_CATEGORY_NAME_LENGTH }) });
      return;
    }
    if (trimmed === editing.opened.trim()) setEditing(null);
    else if (await runRowAction(editing.id, () => onRename(editing.id, trimmed))) setEditing(null);
  };

  const rowStatus = (id: string) => (busyId === id ? <Spinner size="sm" /> : null);

  return (
    <Modal
      isOpen
      onClose={onClose}
      size="lg"
      title={t("finances.category.managerTitle")}
      footer={<Button onClick={onClose}>{t("common.done")}</Button>}
    >
      <div className="flex flex-col gap-6">
        <section className="flex flex-col gap-3">
          <h3 className="text-sm font-semibold">{t("finances.category.addTitle")}</h3>
          <div className="grid grid-cols-[1fr_10rem_auto] items-start gap-3">
            <Input
              label={t("finances.category.name")}
              value={name}
              error={nameError}
              onChange={(event) => {
                setName(event.target.value);
                setNameError(undefined);
              }}
            />
            <Select
              label={t("finances.category.type")}
              value={type}
              options={[
                { value: "income", label: t("finances.types.income") },
                { value: "expense", label: t("finances.types.expense") },
              ]}
              onChange={(event) => setType(event.target.value as FinanceCategoryType)}
            />
            <Button
              className="mt-6"
              icon={<Plus className="h-4 w-4" aria-hidden="true" />}
              loading={adding}
              onClick={() => void add()}
            >
              {t("finances.category.addCta")}
            </Button>
          </div>
        </section>

        <section className="flex flex-col gap-2">
          <h3 className="text-sm font-semibold">{t("finances.category.existingTitle")}</h3>
          {live.length === 0 ? (
            <p className="text-sm text-text-secondary">{t("finances.category.emptyList")}</p>
          ) : (
            <ul className="flex flex-col divide-y divide-border rounded-lg border border-border">
              {live.map((category, index) => (
                <li key={category.id} data-testid={`category-row-${category.id}`} className="flex items-center gap-2 px-3 py-2">
                  <Button
                    variant="ghost"
                    size="sm"
                    aria-label={t("finances.category.moveUp")}
                    disabled={rowsLocked || index === 0}
                    icon={<ArrowUp className="h-4 w-4" aria-hidden="true" />}
                    onClick={() => void runRowAction(category.id, () => onMove(category.id, "up"))}
                  />
                  <Button
                    variant="ghost"
                    size="sm"
                    aria-label={t("finances.category.moveDown")}
                    disabled={rowsLocked || index === live.length - 1}
                    icon={<ArrowDown className="h-4 w-4" aria-hidden="true" />}
                    onClick={() => void runRowAction(category.id, () => onMove(category.id, "down"))}
                  />
                  {editing?.id === category.id ? (
                    <div className="flex flex-1 items-start gap-2">
                      <Input
                        className="flex-1"
                        aria-label={t("finances.category.name")}
                        value={editing.name}
                        error={editing.error}
                        onChange={(event) => setEditing({ ...editing, name: event.target.value, error: undefined })}
                      />
                      <Button size="sm" disabled={rowsLocked} onClick={() => void saveRename()}>
                        {t("common.save")}
                      </Button>
                      <Button variant="outline" size="sm" disabled={rowsLocked} onClick={() => setEditing(null)}>
                        {t("common.cancel")}
                      </Button>
                    </div>
                  ) : (
                    <>
                      <span className="flex flex-1 items-center gap-2 text-sm">
                        {financeCategoryLabel(category, t)}
                        <TypePill type={category.type} />
                        {category.isDefault && <Badge>{t("finances.category.defaultBadge")}</Badge>}
                      </span>
                      {rowStatus(category.id)}
                      {!category.isDefault && (
                        <Button
                          variant="ghost"
                          size="sm"
                          disabled={rowsLocked}
                          icon={<Pencil className="h-4 w-4" aria-hidden="true" />}
                          onClick={() => setEditing({ id: category.id, name: category.name, opened: category.name })}
                        >
                          {t("finances.category.renameCta")}
                        </Button>
                      )}
                      <Button
                        variant="ghost"
                        size="sm"
                        disabled={rowsLocked}
                        icon={<Archive className="h-4 w-4" aria-hidden="true" />}
                        onClick={() => void runRowAction(category.id, () => onArchive(category.id))}
                      >
                        {t("finances.category.archiveCta")}
                      </Button>
                    </>
                  )}
                </li>
              ))}
            </ul>
          )}
        </section>

        {archived.length > 0 && (
          <section className="flex flex-col gap-2">
            <h3 className="text-sm font-semibold">{t("finances.category.archivedTitle")}</h3>
            <p className="text-xs text-text-secondary">{t("finances.category.archivedHint")}</p>
            <ul className="flex flex-col divide-y divide-border rounded-lg border border-border">
              {archived.map((category) => (
                <li key={category.id} data-testid={`category-row-${category.id}`} className="flex items-center gap-2 px-3 py-2">
                  <span className="flex flex-1 items-center gap-2 text-sm">
                    {financeCategoryLabel(category, t)}
                    <TypePill type={category.type} />
                  </span>
                  {rowStatus(category.id)}
                  <Button
                    variant="ghost"
                    size="sm"
                    disabled={rowsLocked}
                    icon={<Undo2 className="h-4 w-4" aria-hidden="true" />}
                    onClick={() => void runRowAction(category.id, () => onRestore(category.id))}
                  >
                    {t("finances.category.restoreCta")}
                  </Button>
                </li>
              ))}
            </ul>
          </section>
        )}

        {actionError && (
          <p role="alert" className="text-sm text-danger-fg">
            {actionError}
          </p>
        )}
      </div>
    </Modal>
  );
}
