# Sourced by the screenshot scripts of the installed suite: chooses the
# language of the suite's windows for a picture and puts the user's choice
# back afterwards.
#   shot_language_begin <data folder>   saves the data folder's Language.ini
#   shot_language <Chinese|English>     writes the choice; Chinese pictures run
#                                       under code page 936, as on a Chinese system
#   shot_language_end                   puts the saved Language.ini back
shot_language_begin() {
  shot_language_file="$1/Language.ini"
  shot_language_saved="$(mktemp)"
  if [[ -f "$shot_language_file" ]]; then cp -p "$shot_language_file" "$shot_language_saved"
  else rm -f "$shot_language_saved"; fi
}

shot_language() {
  printf '[Language]\r\nCurrent=%s\r\n' "$1" >"$shot_language_file"
  if [[ "$1" == Chinese && -d "$KOV_LOCALES/zh_CN.UTF-8" ]]; then
    # (bash itself cannot load the project's locale and would say so)
    export LOCPATH="$KOV_LOCALES"
    export LC_ALL=zh_CN.UTF-8 2>/dev/null
  else
    unset LOCPATH LC_ALL
  fi
}

shot_language_end() {
  if [[ -f "$shot_language_saved" ]]; then mv -f "$shot_language_saved" "$shot_language_file"
  else rm -f "$shot_language_file"; fi
}
