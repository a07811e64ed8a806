import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { lazy, type ComponentType } from "react";
import { createRoot } from "react-dom/client";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { authStore } from "../session/authStore";
import { INITIAL_GYM_STATE, gymStore } from "../session/gym/gymStore";
import type { Gym, Profile } from "../backend/mappers";
import { App } from "./App";
import { ErrorBoundary } from "./ErrorBoundary";
import { GymContextFailedScreen } from "./GymContextFailedScreen";
import { rootErrorHandlers } from "./rootErrorHandlers";
import type { ScreenSet } from "./routes";
import { createIdleSyncStatus, SyncStatusProvider } from "../components/syncStatus";

const profile: Profile = { id: "p-1", email: "ana@gym.test", role: "owner", notificationPrefs: {}, createdAt: "", updatedAt: "" };
const gym = { id: "g-1", name: "Iron", currency: "EUR" } as Gym;

function named(name: string): ComponentType {
  return () => <p data-testid="screen">{name}</p>;
}
const screens = new Proxy({} as ScreenSet, {
  get: (_t, key: string) => (key === "GymContextFailedScreen" ? GymContextFailedScreen : named(key)),
});

let loadMyGym: ReturnType<typeof vi.fn<(profileId: string) => Promise<void>>>;
let refreshGymCurrency: ReturnType<typeof vi.fn<() => Promise<void>>>;
beforeEach(() => {
  loadMyGym = vi.fn(async () => {});
  refreshGymCurrency = vi.fn(async () => {});
  authStore.setState({
    isLoading: false,
    isAuthenticated: true,
    user: { id: "p-1" } as never,
    profile,
    initialize: vi.fn(async () => {}),
    signOut: vi.fn(async () => {}),
  });
  gymStore.setState({ ...INITIAL_GYM_STATE, loaded: true, gym, loadMyGym, refreshGymCurrency });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function renderApp(status = createIdleSyncStatus()) {
  const view = render(
    <SyncStatusProvider store={status}>
      <MemoryRouter initialEntries={["/"]}>
        <App screens={screens} startFeed={() => undefined} reportLastSeen={async () => "skipped"} />
      </MemoryRouter>
    </SyncStatusProvider>,
  );
  return { ...view, status };
}

describe("App", () => {
  it("initialises the session once and loads the gym context once per profile", async () => {
    const { rerender, status } = renderApp();
    expect(authStore.getState().initialize).toHaveBeenCalledTimes(1);
    expect(loadMyGym).toHaveBeenCalledWith("p-1");
    act(() => authStore.setState({ profile: { ...profile } }));
    rerender(
      <SyncStatusProvider store={status}>
        <MemoryRouter>
          <App screens={screens} startFeed={() => undefined} reportLastSeen={async () => "skipped"} />
        </MemoryRouter>
      </SyncStatusProvider>,
    );
    expect(loadMyGym).toHaveBeenCalledTimes(1);
    act(() => authStore.setState({ isAuthenticated: false, user: null, profile: null }));
    act(() => authStore.setState({ isAuthenticated: true, user: { id: "p-1" } as never, profile }));
    expect(loadMyGym).toHaveBeenCalledTimes(2);
  });

  it("re-reads the gym's currency after every completed sync", async () => {
    const { status } = renderApp();
    expect(refreshGymCurrency).toHaveBeenCalledTimes(1);
    act(() => status.setState({ lastSyncAt: 1000 }));
    act(() => status.setState({ lastSyncAt: 2000 }));
    expect(refreshGymCurrency).toHaveBeenCalledTimes(3);
  });

  it("a gym context that could not be read offers a retry, not the create-gym screen", async () => {
    gymStore.setState({ gym: null, loadFailed: true, error: "offline" });
    renderApp();
    expect(screen.queryByTestId("screen")).toBeNull();
    expect(screen.getByText("We couldn't load your gym. Check your connection and try again.")).toBeInTheDocument();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Try again" })));
    expect(loadMyGym).toHaveBeenLastCalledWith("p-1");
  });
});

describe("rendering failures", () => {
  it("a screen module that fails to load shows a translated message with a reload, and is reported", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const report = vi.fn();
    const reload = vi.fn();
    const Broken = lazy(async (): Promise<{ default: ComponentType }> => {
      throw new TypeError("Failed to fetch dynamically imported module");
    });
    const container = document.createElement("div");
    document.body.append(container);
    const root = createRoot(container, rootErrorHandlers(report));
    await act(async () =>
      root.render(
        <ErrorBoundary reload={reload}>
          <Broken />
        </ErrorBoundary>,
      ),
    );
    expect(container).toHaveTextContent("Something went wrong");
    expect(container).toHaveTextContent("Something went wrong. Please try again.");
    fireEvent.click(screen.getByRole("button", { name: "Reload" }));
    expect(reload).toHaveBeenCalledTimes(1);
    expect(report).toHaveBeenCalledWith(expect.objectContaining({ message: "Failed to fetch dynamically imported module" }), expect.any(String));
    act(() => root.unmount());
    container.remove();
  });

  it("an error thrown while rendering is caught the same way", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const report = vi.fn();
    function Throws(): never {
      throw new Error("render blew up");
    }
    const container = document.createElement("div");
    document.body.append(container);
    const root = createRoot(container, rootErrorHandlers(report));
    await act(async () =>
      root.render(
        <ErrorBoundary>
          <Throws />
        </ErrorBoundary>,
      ),
    );
    expect(container.querySelector("[role=alert]")).not.toBeNull();
    expect(report).toHaveBeenCalledTimes(1);
    act(() => root.unmount());
    container.remove();
  });
});
