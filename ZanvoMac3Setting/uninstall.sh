#!/bin/sh
# Removes the Zanvo input method from the prefix it was installed into: the
# files that the install recorded in install-manifest.txt beside this script
# (one path a line, relative to the prefix), then the folders that they
# leave empty; and IBus's component file zanvomac3.xml where the record names
# it by an absolute path (IBus's own folder, outside the prefix), whose
# folder stays. Nothing else is touched; the settings program removes the
# user's own data folder afterwards, as the user.
#
# The settings program runs it as root through pkexec, after checking that
# this script and every folder above it belong to root and are writable by
# nobody else. The record must also belong to root (or to whoever runs the
# script) and be writable by nobody else.
set -u

here=$(cd -- "$(dirname -- "$0")" && pwd -P) || exit 1
prefix=$(cd -- "$here/../.." && pwd -P) || exit 1
record="$here/install-manifest.txt"

if [ -L "$record" ] || [ ! -f "$record" ]; then
  echo "uninstall: no install record at $record" >&2
  exit 1
fi
owner=$(stat -c %u -- "$record") || exit 1
mode=$(stat -c %a -- "$record") || exit 1
if [ "$owner" != 0 ] && [ "$owner" != "$(id -u)" ]; then
  echo "uninstall: $record belongs to another user" >&2
  exit 1
fi
case "$mode" in
  *[2367]?|*[2367]) echo "uninstall: $record is writable by others" >&2; exit 1 ;;
esac

status=0
folders=""
while IFS= read -r entry || [ -n "$entry" ]; do
  [ -n "$entry" ] || continue
  # Only plain paths inside the prefix, and the component file outside it.
  case "/$entry/" in
    */../*|*/./*) echo "uninstall: skipped $entry" >&2; continue ;;
  esac
  case "$entry" in
    /*/zanvomac3.xml)
      if [ -L "$entry" ] || [ -f "$entry" ]; then
        rm -f -- "$entry" || status=1
      fi
      continue ;;
    /*) echo "uninstall: skipped $entry" >&2; continue ;;
  esac
  path="$prefix/$entry"
  if [ -L "$path" ] || [ -f "$path" ]; then
    rm -f -- "$path" || status=1
  fi
  folders="$folders
$(dirname -- "$entry")"
done < "$record"

# The folders the files were in, deepest first, while they are empty.
printf '%s\n' "$folders" | sort -ru | while IFS= read -r folder; do
  while [ -n "$folder" ] && [ "$folder" != "." ] && [ "$folder" != "/" ]; do
    rmdir -- "$prefix/$folder" 2>/dev/null || break
    folder=$(dirname -- "$folder")
  done
done

exit $status
