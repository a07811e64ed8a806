// What the class and series dialogs hand to the store when they edit: the fields their user changed, and nothing when none changed.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ClassInstanceModal, type ClassInstanceModalProps } from "./ClassInstanceModal";
import { ClassSeriesModal } from "./ClassSeriesModal";
import type { ClassTemplate, WeekClassInstance } from "./classModel";

afterEach(cleanup);

const instance: WeekClassInstance = {
  id: "c-1", templateId: "s-1", gymId: "g", name: "Spin", date: "2026-12-21", startTime: "10:00:00", durationMin: 45,
  instructorId: null, instructorName: "Ana", location: "Room A", maxCapacity: null, status: "scheduled", notes: "Bring water",
  createdAt: "", updatedAt: "", bookedCount: 0,
};

const template: ClassTemplate = {
  id: "s-1", gymId: "g", name: "Spin", description: null, dayOfWeek: 0, startTime: "10:00:00", durationMin: 45,
  instructorId: null, instructorName: "Ana", location: "Room A", maxCapacity: 12, isActive: true, classType: "group", createdAt: "", updatedAt: "",
};

const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const click = (name: string) => act(async () => fireEvent.click(screen.getByRole("button", { name })));

function openClass(repeats: boolean) {
  const props = {
    saveClass: vi.fn<ClassInstanceModalProps["saveClass"]>(async () => {}),
    updateSeries: vi.fn<ClassInstanceModalProps["updateSeries"]>(async () => {}),
    onClose: vi.fn(),
  };
  const dialog = (shown: WeekClassInstance) => (
    <ClassInstanceModal instance={shown} repeats={repeats} instructors={[]} onEditSeries={() => {}} cancelClass={async () => {}} cancelFollowing={async () => {}} {...props} />
  );
  const { rerender } = render(dialog(instance));
  return { ...props, storedNow: (shown: WeekClassInstance) => rerender(dialog(shown)) };
}

describe("the class dialog", () => {
  it("saves the notes alone when only they changed, asking nothing of the series", async () => {
    const { saveClass, updateSeries } = openClass(true);
    type("Notes", "Bring a towel");
    await click("Save");
    expect(saveClass).toHaveBeenCalledWith("c-1", { notes: "Bring a towel" });
    expect(updateSeries).not.toHaveBeenCalled();
  });

  it("carries a changed room to the series, without the class's untouched guest instructor", async () => {
    const { saveClass, updateSeries } = openClass(true);
    type("Location", "Studio");
    await click("Save");
    await click("Every week");
    expect(saveClass).toHaveBeenCalledWith("c-1", { location: "Studio" });
    expect(updateSeries).toHaveBeenCalledWith("s-1", { location: "Studio" });
  });

  it("keeps what was typed when another device's change to the class arrives, and shows that change in the fields left alone", async () => {
    const { saveClass, storedNow } = openClass(false);
    type("Location", "Studio");
    storedNow({ ...instance, notes: "Bring a mat", location: "Room B" });
    expect(screen.getByLabelText("Notes")).toHaveValue("Bring a mat");
    expect(screen.getByLabelText("Location")).toHaveValue("Studio");
    await click("Save");
    expect(saveClass).toHaveBeenCalledWith("c-1", { location: "Studio" });
  });

  it("writes nothing when nothing changed, and closes as saved", async () => {
    const { saveClass, onClose } = openClass(false);
    type("Notes", "Bring water ");
    await click("Save");
    expect(saveClass).not.toHaveBeenCalled();
    expect(onClose).toHaveBeenCalled();
  });
});

describe("the series dialog editing a series", () => {
  it("hands over the moved start time alone, and nothing once it is moved back", async () => {
    const onSaveChanges = vi.fn(async () => {});
    const onClose = vi.fn();
    render(<ClassSeriesModal isOpen template={template} instructors={[]} onClose={onClose} onSubmit={async () => {}} onSaveChanges={onSaveChanges} />);
    type("Start time", "18:00");
    await click("Save");
    expect(onSaveChanges).toHaveBeenCalledWith({ startTime: "18:00" });

    type("Start time", "10:00");
    await click("Save");
    expect(onSaveChanges).toHaveBeenCalledTimes(1);
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it("saves the fixed field of a series stored with a capacity the form refuses", async () => {
    const onSaveChanges = vi.fn(async () => {});
    render(
      <ClassSeriesModal isOpen template={{ ...template, maxCapacity: 0 }} instructors={[]} onClose={() => {}} onSubmit={async () => {}} onSaveChanges={onSaveChanges} />,
    );
    await click("Save");
    expect(onSaveChanges).not.toHaveBeenCalled();
    type("Max capacity", "20");
    await click("Save");
    expect(onSaveChanges).toHaveBeenCalledWith({ maxCapacity: 20 });
  });
});
