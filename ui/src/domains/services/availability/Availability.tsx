/** The signed-in user's own weekly hours and time off. */
import { Card } from "../../../components";
import { useAppTranslation } from "../../../i18n/useAppTranslation";
import { AvailabilityEditor } from "./AvailabilityEditor";
import { PageLoading } from "../PageLoading";
import { useServicesSnapshot } from "../useServicesSnapshot";

export default function Availability() {
  const { t } = useAppTranslation();
  const { snapshot, userId } = useServicesSnapshot();
  if (!snapshot || !userId) return <PageLoading />;
  return (
    <div className="mx-auto flex max-w-3xl flex-col gap-6">
      <header>
        <h1 className="text-2xl font-bold text-text">{t("services.availability.title")}</h1>
        <p className="text-sm text-text-secondary">{t("services.availability.subtitle")}</p>
      </header>
      <Card>
        <AvailabilityEditor practitionerId={userId} snapshot={snapshot} />
      </Card>
    </div>
  );
}
