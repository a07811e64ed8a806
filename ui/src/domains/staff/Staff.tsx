/** The staff screen: the gym's roster with roles and workload, staff invitations and staff changes. */
import { useEffect, useMemo, useState } from "react";
import { UserPlus, Users, X } from "lucide-react";
import { Badge, Button, Card, ConfirmModal, EmptyState, RowActionButton, StatusChip, Table, UserAvatar, type MemberStatus, type TableColumn } from "../../components";
import { useToast } from "../../components/toasts";
import { useAfterEachSync } from "../../components/useAfterEachSync";
import { toUserMessage } from "../../errors";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { isAdminRole } from "../../lib/rolePolicy";
import { useAuthStore } from "../../session/authStore";
import { useGymStore } from "../../session/gym/gymStore";
import { staffInviteRoles } from "./gymInvite";
import { inviteStore } from "./inviteStore";
import { PendingInvitesPanel } from "./PendingInvitesPanel";
import { StaffChangeRefusedError } from "./staffErrors";
import { roleBadgeVariant, rolesSortText } from "./staffBadges";
import { mergeOwnerIntoRoster, staffDisplayName, staffRowActions, type StaffMember } from "./staffRoster";
import { staffStore, useStaffStore } from "./staffStore";
import { StaffInviteModal } from "./StaffInviteModal";

type PendingConfirmation =
  | { kind: "cancelInvite"; profileId: string; role: string; name: string }
  | { kind: "remove"; membershipId: string; name: string };

const CHIP_STATUSES: readonly string[] = ["pending", "inactive", "paused"];

function isChipStatus(status: string): status is MemberStatus {
  return CHIP_STATUSES.includes(status);
}

export default function Staff() {
  const { t } = useAppTranslation();
  const toast = useToast();
  const gym = useGymStore((state) => state.gym);
  const myRole = useGymStore((state) => state.membership?.role);
  const myId = useAuthStore((state) => state.profile?.id ?? null);
  const staff = useStaffStore((state) => state.staff);
  const owner = useStaffStore((state) => state.owner);
  const loading = useStaffStore((state) => state.loading);
  const error = useStaffStore((state) => state.error);

  const [inviteOpen, setInviteOpen] = useState(false);
  const [pending, setPending] = useState<PendingConfirmation | null>(null);
  const [confirming, setConfirming] = useState(false);
  const [booted, setBooted] = useState(false);

  const gymId = gym?.id ?? null;

  useEffect(() => {
    if (!gymId) return;
    let current = true;
    setBooted(false);
    staffStore
      .getState()
      .loadStaff(gymId)
      .catch(() => {
        // The store holds the translated error for the screen.
      })
      .finally(() => {
        if (current) setBooted(true);
      });
    void inviteStore.getState().loadInvites(gymId);
    return () => {
      current = false;
    };
  }, [gymId]);

  // A pull can bring staff (or the owner's profile) the screen did not have when it opened.
  useAfterEachSync(async () => {
    if (gymId) await staffStore.getState().loadStaff(gymId);
  }, "[Staff]");

  const roster = useMemo(() => mergeOwnerIntoRoster(owner, staff), [owner, staff]);
  const actor = { profileId: myId, canManage: isAdminRole(myRole) };

  if (!gym) return null;

  const confirm = async () => {
    if (!pending) return;
    setConfirming(true);
    try {
      if (pending.kind === "cancelInvite") await staffStore.getState().cancelInvite(gym.id, pending.profileId, pending.role);
      else await staffStore.getState().removeStaff(pending.membershipId);
      setPending(null);
    } catch (actionError) {
      toast.error(actionError instanceof StaffChangeRefusedError ? t(actionError.messageKey) : toUserMessage(actionError));
    } finally {
      setConfirming(false);
    }
  };

  const actionsOf = (person: StaffMember) => {
    const actions = staffRowActions(person.memberships, actor);
    const name = staffDisplayName(person.profile);
    if (actions.cancelInvite) {
      const { role } = actions.cancelInvite;
      return (
        <RowActionButton
          variant="ghost"
          icon={<X className="h-4 w-4" aria-hidden="true" />}
          label={t("staff.actions.cancelInvite")}
          onClick={() => setPending({ kind: "cancelInvite", profileId: person.profile.id, role, name })}
        />
      );
    }
    if (actions.remove) {
      const { membershipId } = actions.remove;
      return (
        <RowActionButton
          variant="ghost"
          icon={<X className="h-4 w-4" aria-hidden="true" />}
          label={t("staff.actions.remove")}
          onClick={() => setPending({ kind: "remove", membershipId, name })}
        />
      );
    }
    if (person.memberships.some((m) => m.role === "owner")) {
      // The role badge already names the owner; a narrow table keeps its room for the names.
      return <span className="hidden text-sm text-text-muted @4xl:inline">{t("staff.actions.owner")}</span>;
    }
    return null;
  };

  const columns: TableColumn<StaffMember>[] = [
    {
      key: "name",
      header: t("staff.columns.name"),
      sortValue: (person) => staffDisplayName(person.profile).toLowerCase(),
      truncate: true,
      names: "withAvatar",
      render: (person) => (
        <div className="flex items-center gap-3">
          <UserAvatar profile={person.profile} size="sm" />
          <div className="min-w-0">
            <div className="truncate font-medium" title={staffDisplayName(person.profile)}>
              {staffDisplayName(person.profile)}
            </div>
            {person.profile.fullName?.trim() && (
              <div className="truncate text-xs text-text-muted" title={person.profile.email}>
                {person.profile.email}
              </div>
            )}
          </div>
        </div>
      ),
    },
    {
      key: "roles",
      header: t("staff.columns.roles"),
      sortValue: (person) => rolesSortText(person.memberships),
      render: (person) => (
        <div className="flex flex-wrap items-center gap-1">
          {person.memberships.map((membership) => (
            <span key={membership.id} className="flex items-center gap-1">
              <Badge variant={roleBadgeVariant(membership.role)}>{t(`roles.${membership.role}`)}</Badge>
              {membership.status !== "active" && isChipStatus(membership.status) && <StatusChip status={membership.status} />}
            </span>
          ))}
        </div>
      ),
    },
    {
      key: "clients",
      header: t("staff.columns.clientsCount"),
      sortValue: (person) => person.assignedClientsCount,
      render: (person) => person.assignedClientsCount,
    },
    {
      key: "classes",
      header: t("staff.columns.weeklyClasses"),
      sortValue: (person) => person.weeklyClassesCount,
      render: (person) => person.weeklyClassesCount,
    },
    {
      key: "actions",
      header: t("staff.columns.actions"),
      sortable: false,
      render: actionsOf,
    },
  ];

  const showEmpty = booted && !loading && roster.length === 0;

  return (
    <div className="flex flex-col gap-6">
      <header className="flex flex-wrap items-start justify-between gap-4">
        <div>
          <h1 className="text-2xl font-semibold text-text">{t("staff.title")}</h1>
          <p className="text-sm text-text-secondary">{t("staff.subtitle")}</p>
        </div>
        <Button icon={<UserPlus className="h-4 w-4" aria-hidden="true" />} onClick={() => setInviteOpen(true)}>
          {t("staff.inviteCta")}
        </Button>
      </header>

      {error && (
        <div role="alert" className="rounded-lg border border-danger bg-danger/10 px-4 py-3 text-sm text-danger-fg">
          {error}
        </div>
      )}

      <PendingInvitesPanel gymId={gym.id} roles={staffInviteRoles} />

      {showEmpty ? (
        <Card>
          <EmptyState
            icon={Users}
            title={t("staff.empty.title")}
            description={t("staff.empty.description")}
            action={{ label: t("staff.inviteCta"), onClick: () => setInviteOpen(true) }}
          />
        </Card>
      ) : (
        <Table
          columns={columns}
          data={roster}
          keyExtractor={(person) => person.profile.id}
          isLoading={!booted || (loading && roster.length === 0)}
          emptyMessage={t("staff.empty.title")}
        />
      )}

      <StaffInviteModal gymId={gym.id} open={inviteOpen} onClose={() => setInviteOpen(false)} />

      <ConfirmModal
        isOpen={pending !== null}
        title={t(pending?.kind === "remove" ? "staff.confirm.removeTitle" : "staff.confirm.cancelInviteTitle")}
        message={
          pending
            ? t(pending.kind === "remove" ? "staff.confirm.removeMessage" : "staff.confirm.cancelInviteMessage", { name: pending.name })
            : ""
        }
        confirmLabel={t("common.confirm")}
        loading={confirming}
        onConfirm={() => void confirm()}
        onClose={() => {
          if (!confirming) setPending(null);
        }}
      />
    </div>
  );
}
