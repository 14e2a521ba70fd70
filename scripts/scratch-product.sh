# Sourced by the screenshot scripts: points the prefix's product key
# (HKLM\SOFTWARE\Ostrel\Kov "installpath" and "datapath") at a scratch folder
# and puts the old values back afterwards.
#   scratch_product_begin   saves both values, makes $scratch with install/ and data/
#   scratch_product_end     restores both values, stops the prefix's Wine, removes $scratch
# Needs scripts/env.sh sourced first.
key='HKLM\SOFTWARE\Ostrel\Kov'
reg() { "$KOV_WINE" reg "$@" </dev/null 2>/dev/null; }
reg_value() { reg query "$key" /v "$1" | sed -n "s/^ *$1 *REG_SZ *//p" | tr -d '\r' | grep .; }
windows_path() { echo "Z:${1//\//\\}"; }

scratch_product_begin() {
  old_install="$(reg_value installpath)" && had_install=1 || had_install=0
  old_data="$(reg_value datapath)" && had_data=1 || had_data=0
  scratch="$(mktemp -d)"
  mkdir -p "$scratch/install" "$scratch/data"
}

scratch_product_end() {
  set +e
  local pair name had value
  for pair in "installpath:$had_install:$old_install" "datapath:$had_data:$old_data"; do
    IFS=: read -r name had value <<<"$pair"
    if [[ "$had" == 1 ]]; then reg add "$key" /v "$name" /d "$value" /f >/dev/null
    else reg delete "$key" /v "$name" /f >/dev/null; fi
  done
  "$KOV_WINESERVER" -k 2>/dev/null
  rm -rf "$scratch"
}
