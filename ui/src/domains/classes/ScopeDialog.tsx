/** Asks whether a change of a repeating class applies to this class only or to the series as well. */
import { Button, Modal } from "../../components";
import { useAppTranslation } from "../../i18n/useAppTranslation";

export interface ScopeDialogProps {
  isOpen: boolean;
  title: string;
  message: string;
  thisLabel: string;
  allLabel: string;
  destructive?: boolean;
  busy: boolean;
  onThis(): void;
  onAll(): void;
  onClose(): void;
}

export function ScopeDialog(props: ScopeDialogProps) {
  const { t } = useAppTranslation();
  const variant = props.destructive ? "danger" : "primary";
  return (
    <Modal
      isOpen={props.isOpen}
      onClose={props.onClose}
      title={props.title}
      size="sm"
      footer={
        <>
          <Button variant="outline" disabled={props.busy} onClick={props.onClose}>
            {t("common.cancel")}
          </Button>
          <Button variant={variant} disabled={props.busy} onClick={props.onThis}>
            {props.thisLabel}
          </Button>
          <Button variant={variant} disabled={props.busy} loading={props.busy} onClick={props.onAll}>
            {props.allLabel}
          </Button>
        </>
      }
    >
      <p className="text-sm text-text-secondary">{props.message}</p>
    </Modal>
  );
}
