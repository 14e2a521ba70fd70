/*
 * Keeps the single state object of the process, created at the first call of State, and gives
 * texts and release from it.
 */
#include "module_state.h"

#include "kov/program_folder.h"

namespace kov::notesift {

ModuleState& State() {
  static ModuleState state;
  return state;
}

void ReleaseEnvironment() {
  ModuleState& state = State();
  // The session is closed and both pointers are cleared before the library goes, so Text falls
  // back to the string table afterwards.
  state.session.Close();
  state.language = nullptr;
  state.virus_info = nullptr;
  state.common_library.Reset();
}

std::string Text(unsigned id) {
  ModuleState& state = State();
  char text[260] = "";
  LoadStringA(state.instance, id, text, sizeof(text));
  if (state.language) {
    char translated[260] = "";
    // An empty translation counts as none.
    if (state.language->GetString(id, translated, sizeof(translated)) > 0 && translated[0]) return translated;
  }
  return text;
}

std::string HostFolder() { return ProgramFolder() + "\\"; }

}  // namespace kov::notesift
