import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter, Route, Routes } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { authStore } from "../authStore";
import { backendClient } from "../../backend/backendClient";
import { i18n } from "../../i18n";
import { ToastProvider } from "../../components/toasts";
import Login from "./Login";
import Register from "./Register";

const original = authStore.getState();

function renderAt(path: string) {
  return render(
    <ToastProvider>
      <MemoryRouter initialEntries={[path]}>
        <Routes>
          <Route path="/login" element={<Login />} />
          <Route path="/register" element={<Register />} />
          <Route path="/" element={<p>home screen</p>} />
        </Routes>
      </MemoryRouter>
    </ToastProvider>,
  );
}

beforeEach(async () => {
  await i18n.changeLanguage("en");
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});

afterEach(() => {
  cleanup();
  authStore.setState({ ...original, sessionError: null });
  vi.restoreAllMocks();
});

describe("Login", () => {
  it("asks for a reset of the trimmed, lower-cased address and names it in the notice", async () => {
    const reset = vi.spyOn(backendClient.auth, "resetPasswordForEmail").mockResolvedValue({ data: {}, error: null });
    renderAt("/login");
    await userEvent.type(screen.getByLabelText("Email"), "  Ana@Gym.TEST ");
    await userEvent.click(screen.getByRole("button", { name: "Forgot Password?" }));
    expect(reset).toHaveBeenCalledWith("ana@gym.test");
    expect(await screen.findByText("If an account exists for ana@gym.test, a reset link is on its way. Check your inbox.")).toBeInTheDocument();
  });

  it.each(["", "ana@gym", "ana.gym.test"])("sends no reset for %j and says what is missing", async (typed) => {
    const reset = vi.spyOn(backendClient.auth, "resetPasswordForEmail").mockResolvedValue({ data: {}, error: null });
    renderAt("/login");
    if (typed) await userEvent.type(screen.getByLabelText("Email"), typed);
    await userEvent.click(screen.getByRole("button", { name: "Forgot Password?" }));
    expect(reset).not.toHaveBeenCalled();
    expect(screen.getByText('Enter your email above, then click "Forgot Password?" again.')).toBeInTheDocument();
  });

  it("shows the same notice when the reset request fails", async () => {
    vi.spyOn(backendClient.auth, "resetPasswordForEmail").mockRejectedValue(new Error("Failed to fetch"));
    renderAt("/login");
    await userEvent.type(screen.getByLabelText("Email"), "ana@gym.test");
    await userEvent.click(screen.getByRole("button", { name: "Forgot Password?" }));
    expect(await screen.findByRole("status")).toHaveTextContent("ana@gym.test");
  });

  it("signs in with the fields as typed and shows only the form error over a session error", async () => {
    const signIn = vi.fn(async () => {
      throw Object.assign(new Error("Invalid login credentials"), { name: "AuthApiError", status: 400 });
    });
    authStore.setState({ signIn, sessionError: i18n.t("errors.deviceNotReady") });
    renderAt("/login");
    expect(screen.getByRole("alert")).toHaveTextContent(i18n.t("errors.deviceNotReady"));
    await userEvent.type(screen.getByLabelText("Email"), "ana@gym.test");
    await userEvent.type(screen.getByLabelText("Password"), " pass word ");
    await userEvent.click(screen.getByRole("button", { name: "Log In" }));
    expect(signIn).toHaveBeenCalledWith("ana@gym.test", " pass word ");
    await waitFor(() => expect(screen.getByRole("alert")).toHaveTextContent("Incorrect email or password."));
    expect(screen.getAllByRole("alert")).toHaveLength(1);
    expect(screen.getByLabelText("Email")).toHaveValue("ana@gym.test");
  });
});

describe("Register", () => {
  async function fill(password: string) {
    await userEvent.type(screen.getByLabelText("Full name"), "Ana Ruiz");
    await userEvent.type(screen.getByLabelText("Email"), "ana@gym.test");
    await userEvent.type(screen.getByLabelText("Password"), password);
  }

  it("does not submit with a 7-character password", async () => {
    const signUp = vi.fn(async () => undefined);
    authStore.setState({ signUp });
    renderAt("/register");
    await fill("1234567");
    await userEvent.click(screen.getByRole("button", { name: "Sign Up" }));
    expect(signUp).not.toHaveBeenCalled();
  });

  it("signs up with the chosen role and goes home, also when no session came back", async () => {
    const signUp = vi.fn(async () => undefined);
    authStore.setState({ signUp });
    renderAt("/register");
    await fill("12345678");
    await userEvent.selectOptions(screen.getByLabelText("I am a..."), "nutritionist");
    await userEvent.click(screen.getByRole("button", { name: "Sign Up" }));
    expect(signUp).toHaveBeenCalledWith("ana@gym.test", "12345678", "nutritionist", "Ana Ruiz");
    expect(await screen.findByText("home screen")).toBeInTheDocument();
  });

  it("refuses a full name above 100 characters under the field", async () => {
    const signUp = vi.fn(async () => undefined);
    authStore.setState({ signUp });
    renderAt("/register");
    await fill("12345678");
    fireEvent.change(screen.getByLabelText("Full name"), { target: { value: "A".repeat(101) } });
    await userEvent.click(screen.getByRole("button", { name: "Sign Up" }));
    expect(screen.getByLabelText("Full name")).toHaveAccessibleDescription("Use at most 100 characters.");
    expect(signUp).not.toHaveBeenCalled();
  });

  it("shows the mapped refusal and stays", async () => {
    authStore.setState({ signUp: vi.fn(async () => Promise.reject(new Error("User already registered"))) });
    renderAt("/register");
    await fill("12345678");
    await userEvent.click(screen.getByRole("button", { name: "Sign Up" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("An account with this email already exists.");
  });
});
