#include "tk/tcl.h"

#include <tk.h>

namespace kelbrin::tk {
namespace {

Tcl_Interp* the_interp = nullptr;
Tcl_ThreadId interp_thread = nullptr;
ErrorSink error_sink = nullptr;
bool serving = false;

void report(std::string_view message, SourceLine where = SourceLine::current()) {
    if (error_sink != nullptr) error_sink(message, where);
}

Tcl_Encoding utf8_encoding() {
    // Looked up at the first conversion and kept for the life of the process, so it is never
    // freed.
    static Tcl_Encoding encoding = Tcl_GetEncoding(nullptr, "utf-8");
    return encoding;
}

using Handler = std::function<void(const std::vector<std::string>&)>;

int run_handler(ClientData data, Tcl_Interp*, int objc, Tcl_Obj* const objv[]) {
    auto* handler = static_cast<Handler*>(data);
    try {
        std::vector<std::string> args;
        // objv[0] is the command's own name, so the arguments start at 1.
        for (int i = 1; i < objc; ++i) args.push_back(from_obj(objv[i]));
        (*handler)(args);
    } catch (const std::exception& e) {
        report(std::string("e, ") + e.what());
    } catch (...) {
        report("e, unknown failure");
    }
    // Also after a failure, so a script that runs the command goes on.
    return TCL_OK;
}

void delete_handler(ClientData data) {
    // Tcl calls this once, when the command is deleted or replaced.
    delete static_cast<Handler*>(data);
}

// Once a modal loop has run (a file dialog on Windows), Tcl's notifier arms a window timer each
// time an idle handler or a timer is queued outside its own passes, and only a modal loop stops
// it: the idle program would wake some 100 times a second for good. The main loop waits with its
// own timeout and needs no such timer; a modal loop sets it again after this pass. Tcl's notifier
// on Linux ignores the call.
void stop_notifier_timer(ClientData, int) {
    Tcl_SetTimer(nullptr);
}

// While the program waits, only what keeps the windows alive is handled. The close request and
// the window manager's liveness probe come as WM_PROTOCOLS messages; every other client
// message is a drag and drop.
Tk_RestrictAction while_waiting(ClientData, XEvent* event) {
    switch (event->type) {
        case KeyPress:
        case KeyRelease:
        case ButtonPress:
        case ButtonRelease:
        case MotionNotify:
        case MouseWheelEvent:
            return TK_DISCARD_EVENT;
        case ClientMessage:
            return event->xclient.message_type ==
                           Tk_InternAtom(Tk_MainWindow(the_interp), "WM_PROTOCOLS")
                       ? TK_PROCESS_EVENT
                       : TK_DISCARD_EVENT;
        case PropertyNotify:  // how `send` delivers its script
        case VirtualEvent:
            return TK_DEFER_EVENT;
        default:
            return TK_PROCESS_EVENT;
    }
}

// The event that wakes the waiting thread; serving it is all it asks.
int woken(Tcl_Event*, int) {
    return 1;
}

}  // namespace

void set_error_sink(ErrorSink sink) {
    error_sink = sink;
}

void init() {
    interp_thread = Tcl_GetCurrentThread();
    Tcl_FindExecutable(nullptr);
    Tcl_SetSystemEncoding(nullptr, "utf-8");
    the_interp = Tcl_CreateInterp();
    // Tk names the application after argv0 and gives its windows the class "Kelbrin", by which
    // the desktop matches them to the program's menu entry.
    Tcl_SetVar(the_interp, "argv0", "kelbrin", TCL_GLOBAL_ONLY);
    if (Tcl_Init(the_interp) != TCL_OK || Tk_Init(the_interp) != TCL_OK) {
        throw TclError(Tcl_GetStringResult(the_interp));
    }
    create_command("::kelbrin::background_error", [](const std::vector<std::string>& args) {
        report("e, " + (args.empty() ? std::string() : args[0]));
    });
    eval("interp bgerror {} ::kelbrin::background_error");
    // Event sources belong to the thread, not to the interpreter: one, however often init runs.
    static bool timer_watched = false;
    if (!timer_watched) Tcl_CreateEventSource(stop_notifier_timer, nullptr, nullptr);
    timer_watched = true;
}

Tcl_Interp* interp() {
    return the_interp;
}

Tcl_Obj* to_obj(std::string_view utf8) {
    Tcl_DString ds;
    Tcl_ExternalToUtfDString(utf8_encoding(), utf8.data(), static_cast<int>(utf8.size()), &ds);
    Tcl_Obj* obj = Tcl_NewStringObj(Tcl_DStringValue(&ds), Tcl_DStringLength(&ds));
    Tcl_DStringFree(&ds);
    return obj;
}

std::string from_obj(Tcl_Obj* obj) {
    int length = 0;
    const char* text = Tcl_GetStringFromObj(obj, &length);
    Tcl_DString ds;
    Tcl_UtfToExternalDString(utf8_encoding(), text, length, &ds);
    std::string out(Tcl_DStringValue(&ds), static_cast<size_t>(Tcl_DStringLength(&ds)));
    Tcl_DStringFree(&ds);
    return out;
}

std::string call(const std::vector<std::string>& words) {
    std::vector<Tcl_Obj*> objs;
    objs.reserve(words.size());
    for (const auto& w : words) {
        objs.push_back(to_obj(w));
        // A new object has a count of zero; without this reference the evaluation could free it
        // while `objs` still points at it.
        Tcl_IncrRefCount(objs.back());
    }
    int code =
        Tcl_EvalObjv(the_interp, static_cast<int>(objs.size()), objs.data(), TCL_EVAL_GLOBAL);
    // Released before the throw below, so a failed command leaks no words; the interpreter keeps
    // its own reference to the result.
    for (Tcl_Obj* o : objs) Tcl_DecrRefCount(o);
    std::string result = from_obj(Tcl_GetObjResult(the_interp));
    if (code != TCL_OK) throw TclError(result);
    return result;
}

std::string eval(std::string_view script) {
    Tcl_Obj* obj = to_obj(script);
    Tcl_IncrRefCount(obj);
    int code = Tcl_EvalObjEx(the_interp, obj, TCL_EVAL_GLOBAL);
    Tcl_DecrRefCount(obj);
    std::string result = from_obj(Tcl_GetObjResult(the_interp));
    if (code != TCL_OK) throw TclError(result);
    return result;
}

std::vector<std::string> split_list(std::string_view list) {
    Tcl_Obj* obj = to_obj(list);
    Tcl_IncrRefCount(obj);
    int count = 0;
    Tcl_Obj** elements = nullptr;
    std::vector<std::string> out;
    // A text that is not a well-formed list gives an empty vector, just like an empty list.
    if (Tcl_ListObjGetElements(the_interp, obj, &count, &elements) == TCL_OK) {
        for (int i = 0; i < count; ++i) out.push_back(from_obj(elements[i]));
    }
    Tcl_DecrRefCount(obj);
    return out;
}

void create_command(const std::string& name, Handler handler) {
    // Ownership of the heap copy passes to Tcl, which hands it to delete_handler.
    Tcl_CreateObjCommand(the_interp, name.c_str(), run_handler, new Handler(std::move(handler)),
                         delete_handler);
}

void serve_window_until(const std::function<bool()>& done) {
    ClientData previous_arg = nullptr;
    Tk_RestrictProc* previous = Tk_RestrictEvents(while_waiting, nullptr, &previous_arg);
    serving = true;
    while (!done()) Tcl_DoOneEvent(TCL_ALL_EVENTS);
    serving = false;
    Tk_RestrictEvents(previous, previous_arg, &previous_arg);
}

void wake_waiting() {
    auto* event = reinterpret_cast<Tcl_Event*>(Tcl_Alloc(sizeof(Tcl_Event)));
    event->proc = woken;
    Tcl_ThreadQueueEvent(interp_thread, event, TCL_QUEUE_TAIL);
    Tcl_ThreadAlert(interp_thread);
}

bool waiting() {
    return serving;
}

}  // namespace kelbrin::tk
