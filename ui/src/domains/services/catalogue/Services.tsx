/** The services screen: the gym's timezone, its service catalogue and its practitioners. */
import { useState } from "react";
import { Plus, UserPlus } from "lucide-react";
import { Button, Modal } from "../../../components";
import { toUserMessage } from "../../../errors/toUserMessage";
import { useAppTranslation } from "../../../i18n/useAppTranslation";
import { InviteByEmailForm } from "../../staff/InviteByEmailForm";
import { AvailabilityEditor } from "../availability/AvailabilityEditor";
import { PageLoading } from "../PageLoading";
import { PractitionersTab } from "./PractitionersTab";
import { ServiceCatalog } from "./ServiceCatalog";
import { ServiceModal } from "./ServiceModal";
import type { PractitionerRosterEntry } from "../servicesModel";
import { servicesStore } from "../servicesStore";
import { useServicesSnapshot } from "../useServicesSnapshot";

type Tab = "catalog" | "practitioners";
type ServiceTarget = { kind: "none" } | { kind: "new" } | { kind: "edit"; serviceId: string };

const INVITE_ROLES = ["practitioner"] as const;

export default function Services() {
  const { t } = useAppTranslation();
  const { snapshot, gymId } = useServicesSnapshot();
  const [tab, setTab] = useState<Tab>("catalog");
  const [target, setTarget] = useState<ServiceTarget>({ kind: "none" });
  const [scheduleFor, setScheduleFor] = useState<PractitionerRosterEntry | null>(null);
  const [inviting, setInviting] = useState(false);
  const [error, setError] = useState<string | null>(null);

  if (!snapshot || !gymId) return <PageLoading />;

  const act = (action: () => Promise<void>) => {
    setError(null);
    action().catch((failure: unknown) => setError(toUserMessage(failure)));
  };

  const tabs: { id: Tab; label: string }[] = [
    { id: "catalog", label: t("services.tabs.catalog") },
    { id: "practitioners", label: t("services.tabs.practitioners") },
  ];

  return (
    <div className="flex flex-col gap-6">
      <header className="flex flex-wrap items-start justify-between gap-4">
        <div>
          <h1 className="text-2xl font-bold text-text">{t("services.title")}</h1>
          <p className="text-sm text-text-secondary">{t("services.subtitle")}</p>
        </div>
        {tab === "catalog" ? (
          <Button icon={<Plus className="h-4 w-4" aria-hidden />} onClick={() => setTarget({ kind: "new" })}>
            {t("services.catalog.newService")}
          </Button>
        ) : (
          <Button icon={<UserPlus className="h-4 w-4" aria-hidden />} onClick={() => setInviting(true)}>
            {t("services.practitioners.invite")}
          </Button>
        )}
      </header>

      <div role="tablist" className="flex gap-2 border-b border-border">
        {tabs.map((entry) => (
          <button
            key={entry.id}
            type="button"
            role="tab"
            aria-selected={tab === entry.id}
            className={
              tab === entry.id
                ? "border-b-2 border-primary px-3 py-2 text-sm font-medium text-primary"
                : "px-3 py-2 text-sm text-text-secondary"
            }
            onClick={() => setTab(entry.id)}
          >
            {entry.label}
          </button>
        ))}
      </div>

      {error && (
        <div role="alert" className="rounded-lg bg-danger/10 p-3 text-sm text-danger-fg">
          {error}
        </div>
      )}

      {tab === "catalog" ? (
        <ServiceCatalog
          snapshot={snapshot}
          onNewService={() => setTarget({ kind: "new" })}
          onEdit={(serviceId) => setTarget({ kind: "edit", serviceId })}
          onSetActive={(serviceId, active) => act(() => servicesStore.getState().setServiceActive(serviceId, active))}
          onTimezone={(zone) => act(() => servicesStore.getState().setTimezone(zone))}
        />
      ) : (
        <PractitionersTab snapshot={snapshot} onInvite={() => setInviting(true)} onSchedule={setScheduleFor} />
      )}

      <ServiceModal
        isOpen={target.kind !== "none"}
        onClose={() => setTarget({ kind: "none" })}
        snapshot={snapshot}
        serviceId={target.kind === "edit" ? target.serviceId : null}
      />

      <Modal
        isOpen={scheduleFor !== null}
        onClose={() => setScheduleFor(null)}
        size="lg"
        title={scheduleFor ? t("services.practitioners.scheduleTitle", { name: scheduleFor.name }) : undefined}
      >
        {scheduleFor && <AvailabilityEditor key={scheduleFor.id} practitionerId={scheduleFor.id} snapshot={snapshot} />}
      </Modal>

      <Modal isOpen={inviting} onClose={() => setInviting(false)} title={t("services.practitioners.inviteTitle")}>
        <div className="flex flex-col gap-4">
          <p className="text-sm text-text-secondary">{t("services.practitioners.inviteHint")}</p>
          <InviteByEmailForm gymId={gymId} roles={INVITE_ROLES} />
        </div>
      </Modal>
    </div>
  );
}
