// The events of an iCalendar file as libical (the parser under Evolution and GNOME Calendar)
// reads them, one a line: UID, SUMMARY, DTSTART, DTEND, CATEGORIES, tab-separated, each value
// as libical gives it. Every problem libical notes in the file (an X-LIC-ERROR property) goes to
// standard error and makes the exit status 1.
//   ical_events FILE
#include <libical/ical.h>
#include <cstdio>
#include <cstdlib>

static char* read_line(char* buffer, size_t size, void* file) {
    return fgets(buffer, static_cast<int>(size), static_cast<FILE*>(file));
}

static int report_errors(icalcomponent* component) {
    int errors = 0;
    for (icalproperty* p = icalcomponent_get_first_property(component, ICAL_XLICERROR_PROPERTY);
         p != NULL; p = icalcomponent_get_next_property(component, ICAL_XLICERROR_PROPERTY)) {
        fprintf(stderr, "libical: %s\n", icalproperty_get_xlicerror(p));
        ++errors;
    }
    for (icalcomponent* c = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT);
         c != NULL; c = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT)) {
        errors += report_errors(c);
    }
    return errors;
}

static void print_categories(icalcomponent* event) {
    const char* separator = "";
    for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_CATEGORIES_PROPERTY);
         p != NULL; p = icalcomponent_get_next_property(event, ICAL_CATEGORIES_PROPERTY)) {
        printf("%s%s", separator, icalproperty_get_categories(p));
        separator = ",";
    }
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: ical_events FILE\n");
        return 2;
    }
    FILE* file = fopen(argv[1], "rb");
    if (file == NULL) {
        perror(argv[1]);
        return 2;
    }
    icalparser* parser = icalparser_new();
    icalparser_set_gen_data(parser, file);
    icalcomponent* calendar = icalparser_parse(parser, read_line);
    icalparser_free(parser);
    fclose(file);
    if (calendar == NULL) {
        fprintf(stderr, "libical: no calendar\n");
        return 1;
    }
    int errors = report_errors(calendar);
    for (icalcomponent* event = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT);
         event != NULL; event = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
        struct icaltimetype start = icalcomponent_get_dtstart(event);
        struct icaltimetype end = icalcomponent_get_dtend(event);
        printf("%s\t%s\t%s%s\t%s%s\t", icalcomponent_get_uid(event),
               icalcomponent_get_summary(event), icaltime_as_ical_string(start),
               start.is_date ? "" : "(not all-day)", icaltime_as_ical_string(end),
               end.is_date ? "" : "(not all-day)");
        print_categories(event);
        printf("\n");
    }
    icalcomponent_free(calendar);
    return errors == 0 ? 0 : 1;
}
