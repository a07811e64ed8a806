/** A plain overlay listing the gym's templates, from which one is picked for assignment. */
import { Button, Modal } from "../../components";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import type { Routine } from "./routineModel";

export interface TemplatePickerDialogProps {
  isOpen: boolean;
  templates: readonly Routine[];
  onPick(template: Routine): void;
  onClose(): void;
}

export function TemplatePickerDialog({ isOpen, templates, onPick, onClose }: TemplatePickerDialogProps) {
  const { t } = useAppTranslation();
  return (
    <Modal
      isOpen={isOpen}
      onClose={onClose}
      size="sm"
      title={t("clients.detail.pickTemplateTitle")}
      footer={
        <Button variant="outline" size="sm" onClick={onClose}>
          {t("common.cancel")}
        </Button>
      }
    >
      {templates.length === 0 ? (
        <p className="text-sm text-text-secondary">{t("clients.detail.noTemplatesHint")}</p>
      ) : (
        <ul className="flex flex-col gap-2">
          {templates.map((template) => (
            <li key={template.id}>
              <Button variant="outline" className="w-full justify-start" onClick={() => onPick(template)}>
                {template.name}
              </Button>
            </li>
          ))}
        </ul>
      )}
    </Modal>
  );
}
