/** The staff screen's invitation dialog: the e-mail form for the staff roles. */
import { Modal } from "../../components";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { staffInviteRoles } from "./gymInvite";
import { InviteByEmailForm } from "./InviteByEmailForm";

export interface StaffInviteModalProps {
  gymId: string;
  open: boolean;
  onClose: () => void;
}

export function StaffInviteModal({ gymId, open, onClose }: StaffInviteModalProps) {
  const { t } = useAppTranslation();
  return (
    <Modal isOpen={open} onClose={onClose} title={t("staff.invite.title")}>
      {open && <InviteByEmailForm gymId={gymId} roles={staffInviteRoles} />}
    </Modal>
  );
}
