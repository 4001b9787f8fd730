#!/usr/bin/env bash
# Builds the Debian package of this build tree into a temporary folder, as ./run.sh --deb does,
# and has lintian judge it at its default level: no error and no warning.
# Usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$1
command -v lintian >/dev/null || { echo "lintian is not installed (scripts/deps.sh)" >&2; exit 1; }
out=$(mktemp -d "${TMPDIR:-/tmp}/vspl-package.XXXXXX")
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log" >&2; exit 1; }
deb=$(ls "$out"/vspl_*.deb)
# The package holds what the desktop needs, and no maintainer script.
contents=$(dpkg-deb -c "$deb")
for f in usr/bin/vspl usr/share/man/man1/vspl.1.gz usr/share/metainfo/org.example.vspl.metainfo.xml \
         usr/share/doc/vspl/copyright usr/share/doc/vspl/changelog.gz usr/share/applications/vspl.desktop; do
  grep -q " \./$f\$" <<<"$contents" || { echo "missing from the package: $f" >&2; exit 1; }
done
if dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E 'postinst|postrm|triggers'; then
  echo "the package has maintainer scripts or triggers" >&2; exit 1
fi
dpkg-deb -f "$deb" Maintainer | grep -q '<.*@.*>' || { echo "no maintainer address" >&2; exit 1; }
# lintian warns about running as root on stderr; the tags go to stdout.
tags=$(lintian --fail-on none "$deb" 2>/dev/null)
echo "$tags"
if grep -E '^[EW]: ' <<<"$tags"; then
  echo "lintian: errors or warnings" >&2; exit 1
fi
echo "lintian: no error, no warning"
