/** The patients screen: the gym's service patients with contact and packs, and registering someone new. */
import { useMemo, useState } from "react";
import { Search, UserPlus, Users } from "lucide-react";
import { Badge, Button, Card, EmptyState, Input, Table, TruncatedText, type TableColumn } from "../../../components";
import { useAppTranslation } from "../../../i18n/useAppTranslation";
import { AppointmentDetailModal } from "../agenda/AppointmentDetailModal";
import { NewPatientModal } from "./NewPatientModal";
import { PageLoading } from "../PageLoading";
import { PatientModal } from "./PatientModal";
import { patientRows, type PatientRow } from "../patientRules";
import type { ServicesSnapshot } from "../servicesModel";
import { RejectionBanner } from "../RejectionBanner";
import { useServicesSnapshot } from "../useServicesSnapshot";

function contactOf(row: PatientRow, snapshot: ServicesSnapshot): string | null {
  const { patient } = row;
  const profile = patient.profileId ? snapshot.profiles.find((p) => p.id === patient.profileId) : undefined;
  return patient.phone || profile?.phone || profile?.email || null;
}

export default function Patients() {
  const { t } = useAppTranslation();
  const { snapshot, userId, role } = useServicesSnapshot();
  const [search, setSearch] = useState("");
  const [openPatient, setOpenPatient] = useState<string | null>(null);
  const [openAppointment, setOpenAppointment] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const rows = useMemo(() => (snapshot ? patientRows(snapshot, Date.now(), search) : []), [snapshot, search]);

  if (!snapshot || !userId) return <PageLoading />;

  const openNew = () => setCreating(true);

  const columns: TableColumn<PatientRow>[] = [
    {
      key: "name",
      header: t("services.patients.columns.name"),
      sortValue: (row) => row.name,
      // Contact gives way to the packs, whose balances are the row's point; the name keeps its room.
      truncate: true,
      names: "text",
      render: (row) => (
        <span className="flex items-center gap-2">
          <span className="min-w-0">
            <TruncatedText text={row.name} lines={2} />
          </span>
          <Badge variant="neutral">{t(`services.patients.kind.${row.kind}`)}</Badge>
        </span>
      ),
    },
    {
      key: "contact",
      header: t("services.patients.columns.contact"),
      sortValue: (row) => contactOf(row, snapshot),
      truncate: true,
      render: (row) => <TruncatedText text={contactOf(row, snapshot) ?? "—"} />,
    },
    {
      key: "packs",
      header: t("services.patients.columns.packs"),
      sortValue: (row) => (row.packs.length === 0 ? null : row.activeSessionsLeft),
      render: (row) =>
        row.packs.length === 0 ? (
          "—"
        ) : (
          <span className="flex flex-wrap gap-1">
            {row.packs.map((pack) => (
              <Badge key={pack.id} variant={pack.status === "active" ? "success" : "neutral"}>
                {t("services.packs.balance", { count: pack.remaining, remaining: pack.remaining, total: pack.total })}
                {pack.status !== "active" && ` · ${t(`services.packs.status.${pack.status}`)}`}
                {pack.unpaid && ` · ${t("services.payment.unpaid")}`}
              </Badge>
            ))}
          </span>
        ),
    },
  ];

  return (
    <div className="flex flex-col gap-6">
      <header className="flex flex-wrap items-start justify-between gap-4">
        <div>
          <h1 className="text-2xl font-bold text-text">{t("services.patients.title")}</h1>
          <p className="text-sm text-text-secondary">{t("services.patients.subtitle")}</p>
        </div>
        <Button icon={<UserPlus className="h-4 w-4" aria-hidden />} onClick={openNew}>
          {t("services.patients.new")}
        </Button>
      </header>
      <RejectionBanner />
      <Input
        icon={<Search className="h-4 w-4" aria-hidden />}
        label={t("services.patient.search")}
        placeholder={t("services.patient.search")}
        value={search}
        onChange={(event) => setSearch(event.target.value)}
      />
      {snapshot.patients.length === 0 ? (
        <Card>
          <EmptyState
            icon={Users}
            title={t("services.patients.empty.title")}
            description={t("services.patients.empty.description")}
            action={{ label: t("services.patients.new"), onClick: openNew }}
          />
        </Card>
      ) : (
        <Table
          columns={columns}
          data={rows}
          keyExtractor={(row) => row.patient.id}
          onRowClick={(row) => setOpenPatient(row.patient.id)}
          emptyMessage={t("services.patient.noResults")}
        />
      )}

      <NewPatientModal isOpen={creating} onClose={() => setCreating(false)} onCreated={setOpenPatient} />

      <PatientModal
        patientId={openPatient}
        onClose={() => setOpenPatient(null)}
        snapshot={snapshot}
        role={role}
        userId={userId}
        onOpenAppointment={setOpenAppointment}
      />
      <AppointmentDetailModal
        appointmentId={openAppointment}
        onClose={() => setOpenAppointment(null)}
        snapshot={snapshot}
        role={role}
        userId={userId}
      />
    </div>
  );
}
