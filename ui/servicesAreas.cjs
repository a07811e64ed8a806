// The areas of the services domain (its sub-folders) and which other areas each may import, with why; the floors check reads it.
// Every area may import the frame, the files at the root of domains/services: servicesStore with its snapshot, model and
// write deps, the shared bits of the screens, and the pure rules more than one area reads (seats, packs, patient rows,
// the practitioner roster). The frame imports no area, except servicesStore.ts, which composes every area's writes.
// Allowed directions must not close a circle; checkDomainCircles.mjs fails if they or the actual imports do.
module.exports = {
  catalogue: {
    mayImport: { availability: "the practitioners tab edits a practitioner's weekly hours" },
  },
  availability: {
    mayImport: {},
  },
  agenda: {
    mayImport: {
      availability: "booking offers the practitioner's free slots",
      packs: "a seat shows its payment state and takes a payment",
    },
  },
  patients: {
    mayImport: {
      agenda: "a patient's sessions and the appointment dialog they open",
      packs: "the patient dialog sells packs and takes payments",
    },
  },
  packs: {
    mayImport: {},
  },
};
