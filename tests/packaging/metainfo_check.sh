#!/usr/bin/env bash
# metainfo_check.sh METAINFO DOCS_DIR
# The software-centre entry is valid, offline, and every screenshot it shows
# is one of the screenshots kept in DOCS_DIR.
set -euo pipefail
metainfo=$1 docs=$2
appstreamcli validate --no-net --pedantic "$metainfo"
failed=0
images=$(sed -n 's|.*<image>.*/\([^/<]*\)</image>.*|\1|p' "$metainfo")
[ -n "$images" ] || { echo "$metainfo: no screenshots"; exit 1; }
for image in $images; do
  if [ ! -f "$docs/$image" ]; then
    echo "$metainfo: screenshot $image is not in $docs"
    failed=1
  fi
done
exit $failed
