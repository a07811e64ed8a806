/** The catalogue tab: the gym's timezone and one card per service. */
import { HandHeart, Pencil } from "lucide-react";
import { Badge, Button, Card, EmptyState, Select } from "../../../components";
import { localeTag } from "../../../i18n";
import { useAppTranslation } from "../../../i18n/useAppTranslation";
import { formatCurrency } from "../../../lib/format";
import { isValidTimeZone, timeZoneOptions } from "../../../lib/time/zonedTime";
import { catalogueOrder } from "./catalogueOrder";
import { assignedPractitioners } from "../practitionerRoster";
import type { GymService, ServicesSnapshot } from "../servicesModel";
import { UnknownTimezoneNotice } from "../UnknownTimezoneNotice";

export interface ServiceCatalogProps {
  snapshot: ServicesSnapshot;
  onNewService(): void;
  onEdit(serviceId: string): void;
  onSetActive(serviceId: string, active: boolean): void;
  onTimezone(zone: string): void;
}

function TimezoneCard({ snapshot, onTimezone }: Pick<ServiceCatalogProps, "snapshot" | "onTimezone">) {
  const { t } = useAppTranslation();
  // A stored zone the platform rejects stays selected, so choosing any real zone fixes it.
  const current = snapshot.unknownTimezone ?? snapshot.timezone;
  const options = timeZoneOptions(current).map((zone) => ({ value: zone, label: zone }));
  return (
    <Card>
      <div className="flex flex-col gap-3">
        <UnknownTimezoneNotice snapshot={snapshot} />
        <p className="text-sm text-text-secondary">{t("services.timezone.hint")}</p>
        <Select
          label={t("services.timezone.label")}
          value={current}
          options={options}
          onChange={(event) => {
            if (isValidTimeZone(event.target.value)) onTimezone(event.target.value);
          }}
        />
      </div>
    </Card>
  );
}

function ServiceCard({
  service,
  snapshot,
  onEdit,
  onSetActive,
}: { service: GymService; snapshot: ServicesSnapshot } & Pick<ServiceCatalogProps, "onEdit" | "onSetActive">) {
  const { t, i18n } = useAppTranslation();
  const locale = localeTag(i18n.language);
  const price = formatCurrency(service.price, service.currency, locale) ?? String(service.price);
  const summary = t("services.catalog.summary", { minutes: service.durationMin, price });
  const seats = service.kind === "group" ? ` · ${t("services.catalog.capacityShort", { count: service.capacity })}` : "";
  const assigned = assignedPractitioners(snapshot, service.id);
  return (
    <Card className={service.active ? undefined : "opacity-70"}>
      <div className="flex flex-wrap items-start justify-between gap-3" data-service-id={service.id}>
        <div className="flex flex-col gap-1">
          <div className="flex flex-wrap items-center gap-2">
            {service.color && (
              <span className="h-3 w-3 rounded-full" style={{ backgroundColor: service.color }} aria-hidden />
            )}
            <h3 className="text-base font-semibold text-text">{service.name}</h3>
            <Badge variant="neutral">{t(`services.catalog.kind.${service.kind === "group" ? "group" : "individual"}`)}</Badge>
            {!service.active && <Badge variant="warning">{t("services.catalog.retired")}</Badge>}
          </div>
          <p className="text-sm text-text-secondary">
            {summary}
            {seats}
          </p>
          <p className="text-sm text-text-secondary">
            {assigned.length === 0 ? t("services.catalog.noneAssigned") : assigned.map((entry) => entry.name).join(", ")}
          </p>
        </div>
        <div className="flex gap-2">
          <Button variant="outline" size="sm" icon={<Pencil className="h-4 w-4" aria-hidden />} onClick={() => onEdit(service.id)}>
            {t("common.edit")}
          </Button>
          <Button variant="outline" size="sm" onClick={() => onSetActive(service.id, !service.active)}>
            {t(service.active ? "services.catalog.retire" : "services.catalog.reactivate")}
          </Button>
        </div>
      </div>
    </Card>
  );
}

export function ServiceCatalog({ snapshot, onNewService, onEdit, onSetActive, onTimezone }: ServiceCatalogProps) {
  const { t, i18n } = useAppTranslation();
  const services = catalogueOrder(snapshot.services, localeTag(i18n.language));
  return (
    <div className="flex flex-col gap-4">
      <TimezoneCard snapshot={snapshot} onTimezone={onTimezone} />
      {services.length === 0 ? (
        <Card>
          <EmptyState
            icon={HandHeart}
            title={t("services.catalog.empty.title")}
            description={t("services.catalog.empty.description")}
            action={{ label: t("services.catalog.newService"), onClick: onNewService }}
          />
        </Card>
      ) : (
        services.map((service) => (
          <ServiceCard key={service.id} service={service} snapshot={snapshot} onEdit={onEdit} onSetActive={onSetActive} />
        ))
      )}
    </div>
  );
}
