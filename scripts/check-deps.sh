#!/usr/bin/env bash
# Refuses includes that point the wrong way between the modules of src/. Each module lists
# the modules it may include (docs/ARCHITECTURE.md shows the same order). The spine headers
# in SPINE are open to every module above tasks: the App, the module contract, the settings
# record, the router types a module registers its routes with and the file answer.
set -euo pipefail
cd "$(dirname "$0")/../src"

declare -A ALLOWED=(
  [core]=""
  [platform]="core"
  [util]="core platform"
  [web]=""
  [tasks]="core platform util"
  [remote]="core platform util tasks"
  [java]="core platform util tasks remote"
  [game]="core platform util tasks remote java accounts"
  [accounts]="core platform util tasks remote"
  [instances]="core platform util tasks remote java game accounts"
  [catalog]="core platform util tasks remote java game accounts instances"
  [modfix]="core platform util tasks remote java game accounts instances catalog"
  [servers]="core platform util tasks remote java game accounts instances catalog modfix"
  [netreach]="core platform util tasks remote servers"
  [desktop]="core platform util tasks remote java game accounts instances catalog"
  [assistant]="core platform util tasks remote instances servers"
  [ui]="core platform util tasks remote"
  [api]="core platform util tasks remote web"
  [app]="core platform util tasks remote java game accounts instances catalog modfix servers netreach desktop assistant ui api web"
)
SPINE="app/app.h app/module.h app/settings.h api/router.h api/http.h api/static_files.h api/lan.h"

bad=0
while IFS= read -r file; do
  mod=${file%%/*}
  [ "$mod" = "$file" ] && continue  # main.cpp
  if [ -z "${ALLOWED[$mod]+x}" ]; then
    echo "check-deps: $file: module '$mod' has no entry in scripts/check-deps.sh"
    bad=1
    continue
  fi
  while IFS= read -r inc; do
    dep=${inc%%/*}
    [ "$dep" = "$mod" ] && continue
    case " ${ALLOWED[$mod]} " in *" $dep "*) continue ;; esac
    if [ "$mod" != core ] && [ "$mod" != platform ] && [ "$mod" != util ]; then
      case " $SPINE " in *" $inc "*) continue ;; esac
    fi
    echo "check-deps: $file includes $inc ($mod may not depend on $dep)"
    bad=1
  done < <(sed -n 's/^#include "\([a-z_]*\/[^"]*\)".*/\1/p' "$file")
done < <(find . -name '*.cpp' -o -name '*.h' | sed 's|^\./||' | sort)
exit $bad
