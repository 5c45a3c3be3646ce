// The events of an iCalendar file as ical.js (the parser of Thunderbird's calendar) reads them,
// one a line: UID, SUMMARY, DTSTART, DTEND, CATEGORIES, tab-separated.
//   node ical_events.mjs FILE   (ical.js found through NODE_PATH)
import { createRequire } from "node:module";
import { readFileSync } from "node:fs";

const require = createRequire(import.meta.url);
const ICAL = require("ical.js");
const calendar = new ICAL.Component(ICAL.parse(readFileSync(process.argv[2], "utf8")));
for (const vevent of calendar.getAllSubcomponents("vevent")) {
    const event = new ICAL.Event(vevent);
    const start = event.startDate, end = event.endDate;
    const day = (time) => time.toString().replaceAll("-", "") + (time.isDate ? "" : "(not all-day)");
    const categories = vevent.getAllProperties("categories").flatMap((p) => p.getValues());
    process.stdout.write([event.uid, event.summary, day(start), day(end), categories.join(",")].join("\t") + "\n");
}
