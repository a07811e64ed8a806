import { afterEach, describe, expect, it, vi } from "vitest";
import { useState } from "react";
import { cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { ClearLabelProvider } from "./clearLabel";
import { Input } from "./Input";
import { Modal } from "./Modal";
import { PasswordInput } from "./PasswordInput";
import { Select } from "./Select";
import { Textarea } from "./Textarea";

afterEach(cleanup);

function withClear(ui: React.ReactNode) {
  return render(<ClearLabelProvider clearLabel="Clear text">{ui}</ClearLabelProvider>);
}

describe("Input clear button", () => {
  it("shows only while hovered or focused, empties the field with one change event and keeps focus", async () => {
    const user = userEvent.setup();
    const seen: string[] = [];
    function Search() {
      const [value, setValue] = useState("yoga");
      return (
        <Input
          type="search"
          label="Search"
          value={value}
          onChange={(event) => {
            seen.push(event.target.value);
            setValue(event.target.value);
          }}
        />
      );
    }
    withClear(<Search />);
    const field = screen.getByLabelText("Search");
    expect(screen.queryByRole("button", { name: "Clear text" })).toBeNull();

    await user.hover(field);
    expect(screen.getByRole("button", { name: "Clear text" })).toBeInTheDocument();
    await user.unhover(field);
    expect(screen.queryByRole("button", { name: "Clear text" })).toBeNull();

    await user.click(field);
    await user.click(screen.getByRole("button", { name: "Clear text" }));
    expect(seen).toEqual([""]);
    expect(field).toHaveValue("");
    expect(document.activeElement).toBe(field);
    expect(screen.queryByRole("button", { name: "Clear text" })).toBeNull();
  });

  it("clears an uncontrolled field through its change handler too", async () => {
    const user = userEvent.setup();
    const onChange = vi.fn();
    withClear(<Input label="Note" defaultValue="hello" onChange={onChange} />);
    const field = screen.getByLabelText("Note");
    await user.click(field);
    await user.click(screen.getByRole("button", { name: "Clear text" }));
    expect(onChange).toHaveBeenCalledTimes(1);
    expect(onChange.mock.calls[0][0].target.value).toBe("");
    expect(field).toHaveValue("");
  });

  it.each([
    ["a number field", <Input key="n" label="Amount" type="number" defaultValue="5" />],
    ["a date field", <Input key="d" label="Day" type="date" defaultValue="2024-03-01" />],
    ["a read-only field", <Input key="r" label="Code" readOnly defaultValue="ABC" />],
    ["a disabled field", <Input key="x" label="Code" disabled defaultValue="ABC" />],
    ["a field that is not clearable", <Input key="c" label="Code" clearable={false} defaultValue="ABC" />],
  ])("never shows a clear button on %s", async (_name, element) => {
    const user = userEvent.setup();
    const { container } = withClear(element);
    const field = container.querySelector("input")!;
    await user.hover(field);
    field.focus();
    expect(screen.queryByRole("button", { name: "Clear text" })).toBeNull();
  });

  it("shows no clear button when no clear label is available", async () => {
    const user = userEvent.setup();
    render(<Input label="Name" defaultValue="Ana" />);
    await user.click(screen.getByLabelText("Name"));
    expect(screen.queryByRole("button")).toBeNull();
  });

  it("hides the clear button of an uncontrolled field after its form is reset", async () => {
    const user = userEvent.setup();
    withClear(
      <form>
        <Input label="Name" />
        <button type="reset">Reset</button>
      </form>,
    );
    const field = screen.getByLabelText("Name");
    await user.type(field, "Ana");
    await user.hover(field);
    expect(screen.getByRole("button", { name: "Clear text" })).toBeInTheDocument();
    await user.click(screen.getByText("Reset"));
    await user.hover(field);
    await vi.waitFor(() => expect(screen.queryByRole("button", { name: "Clear text" })).toBeNull());
  });
});

describe("field ids and errors", () => {
  it.each([
    ["Full name", "full-name"],
    ["Gym  contact\tphone", "gym-contact-phone"],
  ])("derives the id from the label %j", (label, id) => {
    const { container } = render(<Input label={label} />);
    expect(container.querySelector("input")).toHaveAttribute("id", id);
    expect(container.querySelector("label")).toHaveAttribute("for", id);
  });

  it("gives two fields with the same label different ids, one of them in a dialog", async () => {
    const user = userEvent.setup();
    function Screen() {
      const [open, setOpen] = useState(false);
      return (
        <>
          <Input label="Amount" />
          <button onClick={() => setOpen(true)}>Pay</button>
          <Modal isOpen={open} onClose={() => setOpen(false)} title="Payment">
            <Input label="Amount" />
          </Modal>
        </>
      );
    }
    render(<Screen />);
    await user.click(screen.getByText("Pay"));
    const [pageField, dialogField] = screen.getAllByLabelText("Amount");
    expect(pageField).not.toBe(dialogField);
    expect(pageField.id).toBe("amount");
    expect(dialogField.id).not.toBe("amount");
    expect(document.querySelectorAll(`[id="${dialogField.id}"]`)).toHaveLength(1);

    await user.keyboard("{Escape}");
    await user.click(screen.getByText("Pay"));
    // The dialog's id was given back and taken again, never doubled.
    expect(new Set(screen.getAllByLabelText("Amount").map((field) => field.id)).size).toBe(2);
  });

  it("frees a derived id when its field goes away", () => {
    const first = render(<Input label="Email" />);
    first.unmount();
    render(<Input label="Email" />);
    expect(screen.getByLabelText("Email").id).toBe("email");
  });

  it.each([
    ["Input", <Input key="i" label="Email" error="Enter a valid email." />],
    ["Select", <Select key="s" label="Email" options={[]} error="Enter a valid email." />],
    ["Textarea", <Textarea key="t" label="Email" error="Enter a valid email." />],
  ])("%s marks an error invalid, announces it and links it", (_name, element) => {
    render(element);
    const field = screen.getByLabelText("Email");
    const alert = screen.getByRole("alert");
    expect(field).toHaveAttribute("aria-invalid", "true");
    expect(field).toHaveAttribute("aria-describedby", "email-error");
    expect(alert).toHaveAttribute("id", "email-error");
    expect(field).toHaveAccessibleDescription("Enter a valid email.");
  });
});

describe("PasswordInput", () => {
  it("switches visibility and offers clearing only while shown", async () => {
    const user = userEvent.setup();
    withClear(<PasswordInput label="Password" defaultValue="s3cret" showPasswordLabel="Show" hidePasswordLabel="Hide" />);
    const field = screen.getByLabelText("Password");
    expect(field).toHaveAttribute("type", "password");
    await user.click(field);
    expect(screen.queryByRole("button", { name: "Clear text" })).toBeNull();
    await user.click(screen.getByRole("button", { name: "Show" }));
    expect(field).toHaveAttribute("type", "text");
    await user.click(field);
    expect(screen.getByRole("button", { name: "Clear text" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Hide" })).toBeInTheDocument();
  });
});

describe("Select", () => {
  it("starts on the placeholder, which cannot be chosen again", async () => {
    const user = userEvent.setup();
    render(
      <Select
        label="Role"
        placeholder="Pick a role"
        options={[
          { value: "admin", label: "Admin" },
          { value: "practitioner", label: "Practitioner" },
        ]}
      />,
    );
    const select = screen.getByLabelText("Role") as HTMLSelectElement;
    expect(select.value).toBe("");
    expect(screen.getByRole("option", { name: "Pick a role" })).toBeDisabled();
    await user.selectOptions(select, "practitioner");
    expect(select.value).toBe("practitioner");
    expect(Array.from(select.options).map((option) => option.text)).toEqual(["Pick a role", "Admin", "Practitioner"]);
  });
});

describe("Textarea", () => {
  it("has three rows unless told otherwise", () => {
    render(<Textarea label="Notes" />);
    expect(screen.getByLabelText("Notes")).toHaveAttribute("rows", "3");
  });
});

describe("the browser's own checks", () => {
  function SignUp({ onSubmit }: { onSubmit: () => void }) {
    return (
      <form
        onSubmit={(event) => {
          event.preventDefault();
          onSubmit();
        }}
      >
        <Input label="Name" name="name" required />
        <Input label="Email" name="email" type="email" required />
        <Textarea label="Notes" name="notes" required />
        <Select label="Role" name="role" required placeholder="Pick one" options={[{ value: "admin", label: "Admin" }]} />
        <button type="submit">Send</button>
      </form>
    );
  }

  it("shows each refused field's translated reason at submit, and drops it once the value passes", async () => {
    const user = userEvent.setup();
    const onSubmit = vi.fn();
    render(<SignUp onSubmit={onSubmit} />);
    await user.type(screen.getByLabelText("Name"), "Ana");
    await user.type(screen.getByLabelText("Email"), "ana-at-example");
    await user.click(screen.getByRole("button", { name: "Send" }));
    expect(onSubmit).not.toHaveBeenCalled();
    expect(screen.getByLabelText("Name")).not.toHaveAttribute("aria-invalid");
    expect(screen.getByLabelText("Email")).toHaveAccessibleDescription("Enter a valid email address.");
    expect(screen.getByLabelText("Notes")).toHaveAccessibleDescription("This field is required.");
    expect(screen.getByLabelText("Role")).toHaveAccessibleDescription("This field is required.");

    await user.type(screen.getByLabelText("Email"), "@example.com");
    expect(screen.getByLabelText("Email")).not.toHaveAttribute("aria-invalid");
    expect(screen.getByLabelText("Notes")).toHaveAttribute("aria-invalid", "true");
  });

  it("keeps an error the screen gives over the browser's", async () => {
    const user = userEvent.setup();
    render(
      <form>
        <Input label="Email" type="email" required error="Already taken" />
        <button type="submit">Send</button>
      </form>,
    );
    await user.click(screen.getByRole("button", { name: "Send" }));
    expect(screen.getByLabelText("Email")).toHaveAccessibleDescription("Already taken");
  });
});
