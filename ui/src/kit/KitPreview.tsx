import { useEffect, useState, type ReactNode } from "react";
import { Dumbbell, Mail, Plus, Search, Trash2, Users } from "lucide-react";
import {
  Badge,
  Button,
  Card,
  ClearLabelProvider,
  ConfirmModal,
  CurrencyPicker,
  EmptyState,
  Input,
  Modal,
  PasswordInput,
  Select,
  SideDrawer,
  Skeleton,
  Spinner,
  StatusChip,
  Table,
  Textarea,
  UserAvatar,
  dateSortValue,
  type TableColumn,
} from "../components";
import { useAppTranslation } from "../i18n/useAppTranslation";
import { ToastProvider, useToast } from "../components/toasts";
import { formatCurrency, formatDateKey } from "../lib/format";
import { localeTag } from "../i18n";

interface Member {
  id: string;
  name: string;
  joined: string;
  owed: number | null;
  status: "active" | "overdue" | "paused" | "dueToday";
}

const members: Member[] = [
  { id: "1", name: "Lucía Fernández", joined: "2024-03-01", owed: null, status: "active" },
  { id: "2", name: "marco rossi", joined: "2023-11-12", owed: 12000, status: "overdue" },
  { id: "3", name: "Ana Item 10", joined: "", owed: 0, status: "paused" },
  { id: "4", name: "Ana Item 2", joined: "2025-01-20", owed: 4500.5, status: "dueToday" },
];

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="flex flex-col gap-3">
      <h2 className="text-xs font-medium tracking-wider text-text-secondary uppercase">{title}</h2>
      {children}
    </section>
  );
}

let toastSamplesShown = false;

function ToastSamples() {
  const toast = useToast();
  useEffect(() => {
    // StrictMode runs effects twice; the samples are added once. Long durations keep them for a screenshot.
    if (toastSamplesShown) return;
    toastSamplesShown = true;
    const keep = { onClick: () => {}, durationMs: 600_000 };
    toast.action("Member saved", { ...keep, label: "View", variant: "success" });
    toast.action("Couldn't reach the server. Check your connection and try again.", { ...keep, label: "Retry", variant: "error" });
    toast.action("Two changes are waiting to sync", { ...keep, label: "Show", variant: "warning" });
    toast.action("Transaction deleted", { ...keep, label: "Undo" });
  }, [toast]);
  return null;
}

function MembersTable() {
  const { i18n } = useAppTranslation();
  const locale = localeTag(i18n.language);
  const columns: TableColumn<Member>[] = [
    { key: "name", header: "Name", render: (m) => m.name, sortValue: (m) => m.name },
    { key: "joined", header: "Joined", render: (m) => (m.joined ? formatDateKey(m.joined, locale) : "—"), sortValue: (m) => dateSortValue(m.joined) },
    {
      key: "status",
      header: "Status",
      render: (m) => <StatusChip status={m.status} owedLabel={m.owed ? (formatCurrency(m.owed, "ARS", locale) ?? undefined) : undefined} />,
      sortable: false,
    },
    { key: "owed", header: "Owed", render: (m) => (m.owed === null ? "—" : formatCurrency(m.owed, "ARS", locale)), sortValue: (m) => m.owed },
  ];
  return <Table columns={columns} data={members} keyExtractor={(m) => m.id} onRowClick={() => {}} emptyMessage="No members" />;
}

function KitBody({ view }: { view: string }) {
  const [currency, setCurrency] = useState("EUR");
  const [dialogOpen, setDialogOpen] = useState(view === "dialogs");
  const [confirmOpen, setConfirmOpen] = useState(view === "dialogs");
  const [drawerOpen, setDrawerOpen] = useState(view === "drawer");

  return (
    <main className="mx-auto flex max-w-6xl flex-col gap-8 p-8 text-text">
      <header className="flex items-center gap-3">
        <Dumbbell className="h-8 w-8 text-primary" aria-hidden="true" />
        <h1 className="text-2xl font-bold">Korvane Gym · UI kit</h1>
      </header>

      <div className="grid grid-cols-1 gap-8 lg:grid-cols-2">
        <Section title="Buttons">
          <div className="flex flex-wrap items-center gap-2">
            <Button icon={<Plus size={16} />}>Primary</Button>
            <Button variant="secondary">Secondary</Button>
            <Button variant="outline">Outline</Button>
            <Button variant="danger" icon={<Trash2 size={16} />}>Danger</Button>
            <Button variant="dangerGhost">Danger ghost</Button>
            <Button variant="ghost">Ghost</Button>
          </div>
          <div className="flex flex-wrap items-center gap-2">
            <Button size="sm">Small</Button>
            <Button size="md" loading>Saving</Button>
            <Button size="lg">Large</Button>
            <Button disabled>Disabled</Button>
          </div>
        </Section>

        <Section title="Badges, status chips, avatars, spinners">
          <div className="flex flex-wrap items-center gap-2">
            <Badge variant="success">Success</Badge>
            <Badge variant="warning">Warning</Badge>
            <Badge variant="danger">Danger</Badge>
            <Badge>Neutral</Badge>
            <StatusChip status="upToDate" />
            <StatusChip status="overdue" owedLabel="$ 12.000" />
            <StatusChip status="noPlan" />
          </div>
          <div className="flex items-center gap-3">
            <UserAvatar profile={{ fullName: "Lucía Fernández", email: "lucia@example.com" }} size="sm" />
            <UserAvatar profile={{ fullName: " ", email: "marco@example.com" }} />
            <UserAvatar profile={{ fullName: "Zoe", email: "z@example.com" }} size="lg" />
            <Spinner size="sm" />
            <Spinner />
            <Spinner size="lg" />
          </div>
        </Section>

        <Section title="Cards and skeletons">
          <Card header={<span className="font-semibold">Monthly income</span>} footer={<span className="text-sm text-text-secondary">Updated today</span>}>
            <p className="text-2xl font-bold">{formatCurrency(152340.5, "ARS", "es-ES")}</p>
          </Card>
          <Card onClick={() => {}}>
            <p className="text-sm">A clickable card</p>
          </Card>
          <div className="flex flex-col gap-2">
            <Skeleton count={2} />
            <div className="flex gap-2">
              <Skeleton variant="avatar" />
              <Skeleton variant="button" />
            </div>
          </div>
        </Section>

        <Section title="Empty state">
          <EmptyState
            icon={Users}
            title="No members yet"
            description="Add your first member or share a join code."
            action={{ label: "Add member", onClick: () => setDialogOpen(true) }}
            secondaryAction={{ label: "Open drawer", onClick: () => setDrawerOpen(true) }}
          />
        </Section>

        <Section title="Form inputs">
          <Input label="Full name" defaultValue="Lucía Fernández" />
          <Input label="Email" type="email" icon={<Mail size={16} />} defaultValue="lucia@" error="Enter a valid email address." />
          <Input type="search" aria-label="Search" icon={<Search size={16} />} placeholder="Search members" />
          <PasswordInput label="Password" defaultValue="correct horse" showPasswordLabel="Show password" hidePasswordLabel="Hide password" />
          <div className="grid grid-cols-2 gap-3">
            <Select label="Role" placeholder="Choose a role" options={[{ value: "admin", label: "Admin" }, { value: "practitioner", label: "Practitioner" }]} />
            <Input label="Start date" type="date" defaultValue="2024-03-01" />
          </div>
          <Textarea label="Notes" placeholder="Anything the staff should know" />
        </Section>

        <Section title="Currency picker">
          <CurrencyPicker value={currency} onChange={setCurrency} />
        </Section>
      </div>

      <Section title="Table">
        <MembersTable />
        <Table columns={[{ key: "a", header: "Loading", render: () => null }, { key: "b", header: "Rows", render: () => null }]} data={[]} keyExtractor={() => ""} isLoading />
      </Section>

      <Modal
        isOpen={dialogOpen}
        onClose={() => setDialogOpen(false)}
        title="Register payment"
        footer={
          <>
            <Button variant="outline" onClick={() => setDialogOpen(false)}>Cancel</Button>
            <Button onClick={() => setConfirmOpen(true)}>Save</Button>
          </>
        }
      >
        <div className="flex flex-col gap-3">
          <Input label="Amount" type="number" defaultValue="12000" />
          <Input label="Paid on" type="date" defaultValue="2024-03-01" />
        </div>
      </Modal>
      <ConfirmModal
        isOpen={confirmOpen}
        title="Delete this payment?"
        message="The payment and its finance entry are removed. This cannot be undone."
        onConfirm={() => setConfirmOpen(false)}
        onClose={() => setConfirmOpen(false)}
      />
      <SideDrawer isOpen={drawerOpen} onClose={() => setDrawerOpen(false)} title="Unsent changes" subtitle="3 rows are waiting to sync">
        <div className="flex flex-col gap-3">
          <Skeleton variant="table-row" count={3} />
        </div>
      </SideDrawer>
    </main>
  );
}

export function KitPreview({ view }: { view: string }) {
  const { t } = useAppTranslation();
  return (
    <ToastProvider>
      <ClearLabelProvider clearLabel={t("common.clearField")}>
        <KitBody view={view} />
        {(view === "kit" || view === "toasts") && <ToastSamples />}
      </ClearLabelProvider>
    </ToastProvider>
  );
}
