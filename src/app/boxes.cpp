/*
 * Reads and changes the drop-down boxes and the label entry by running Tk widget commands on their
 * path names; Tk holds all the state, and each answer comes back as text.
 */
#include "app/boxes.h"

#include "tk/tcl.h"

namespace kelbrin {

int box_current(const char* box) {
    return std::stoi(tk::call({box, "current"}));
}

std::string box_get(const char* box) {
    return tk::call({box, "get"});
}

void box_set(const char* box, const std::string& text) {
    tk::call({box, "set", text});
}

void box_set_current(const char* box, int index) {
    tk::call({box, "current", std::to_string(index)});
}

std::vector<std::string> box_values(const char* box) {
    return tk::split_list(tk::call({box, "cget", "-values"}));
}

void box_set_values(const char* box, const std::vector<std::string>& values) {
    Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
    for (const auto& v : values) Tcl_ListObjAppendElement(nullptr, list, tk::to_obj(v));
    // The values go in as a real Tcl list object, so spaces or braces in an entry need no quoting.
    Tcl_Obj* words[] = {tk::to_obj(box), tk::to_obj("configure"), tk::to_obj("-values"), list};
    // New objects start with no references; holding one on each word keeps them alive through the
    // evaluation.
    for (Tcl_Obj* w : words) Tcl_IncrRefCount(w);
    int code = Tcl_EvalObjv(tk::interp(), 4, words, TCL_EVAL_GLOBAL);
    for (Tcl_Obj* w : words) Tcl_DecrRefCount(w);
    if (code != TCL_OK) throw tk::TclError(Tcl_GetStringResult(tk::interp()));
}

std::string entry_text() {
    return tk::call({entry, "get"});
}

}  // namespace kelbrin
