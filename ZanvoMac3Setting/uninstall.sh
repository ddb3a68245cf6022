#!/bin/sh
# Removes the Zanvo input method from the prefix it was installed into: the
# files that the install recorded in install-manifest.txt beside this script
# (one path a line, relative to the prefix), then the folders that they
# leave empty; and IBus's component file zanvomac3.xml where the record names
# it by an absolute path (IBus's own folder, outside the prefix), whose
# folder stays. Nothing else is touched but the desktop's cache of URL
# handlers in the prefix's share/applications, which forgets the settings
# program; the settings program removes the user's own data folder
# afterwards, as the user.
#
# It removes nothing when dpkg lists one of the files as a package's (status
# 3): a distribution package's files are its package manager's to remove.
#
# The settings program runs it as root through pkexec, after checking that
# this script and every folder above it belong to root and are writable by
# nobody else. The record must also belong to root (or to whoever runs the
# script) and be writable by nobody else.
#
# Lines of the sway configuration of whoever runs it that name the program
# (the IBus daemon's line, --select, the Super+Space binding) stay, since
# they are the user's own: it names them, with what to do, on its output.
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

# The record's entries this script follows, one a line: plain paths inside
# the prefix, and the component file outside it by its absolute path.
entries() {
  while IFS= read -r entry || [ -n "$entry" ]; do
    [ -n "$entry" ] || continue
    case "/$entry/" in
      */../*|*/./*) echo "uninstall: skipped $entry" >&2; continue ;;
    esac
    case "$entry" in
      /*/zanvomac3.xml) printf '%s\n' "$entry" ;;
      /*) echo "uninstall: skipped $entry" >&2 ;;
      *) printf '%s\n' "$entry" ;;
    esac
  done < "$record"
}

# A file that dpkg lists as a package's belongs to the package manager (a
# distribution package that ships this script, or another package's file in
# the same place): then nothing at all is removed, and the status is 3.
if command -v dpkg-query >/dev/null 2>&1; then
  set --
  while IFS= read -r entry; do
    case "$entry" in
      "") ;;
      /*) set -- "$@" "$entry" ;;
      *) set -- "$@" "$prefix/$entry" ;;
    esac
  done <<EOF_ENTRIES
$(entries 2>/dev/null)
EOF_ENTRIES
  if [ $# -gt 0 ]; then
    # dpkg-query -S takes an absolute path without wildcards as itself; it
    # exits 1 when some path is no package's, 2 when it cannot tell.
    owned=$(dpkg-query -S "$@" 2>/dev/null)
    case $? in
      0|1) ;;
      *) echo "uninstall: dpkg-query cannot tell which files belong to packages; nothing was removed" >&2
         exit 2 ;;
    esac
    if [ -n "$owned" ]; then
      echo "uninstall: these files belong to packages, which the package manager removes; nothing was removed:" >&2
      printf '%s\n' "$owned" >&2
      exit 3
    fi
  fi
fi

status=0
folders=""
desktop_entry_removed=false
while IFS= read -r entry; do
  case "$entry" in
    "") continue ;;
    /*) path=$entry ;;
    *) path="$prefix/$entry"
       folders="$folders
$(dirname -- "$entry")" ;;
  esac
  if [ -L "$path" ] || [ -f "$path" ]; then
    rm -f -- "$path" || status=1
    case "$entry" in
      share/applications/*.desktop) desktop_entry_removed=true ;;
    esac
  fi
done <<EOF_ENTRIES
$(entries)
EOF_ENTRIES

# The desktop's cache of URL handlers, where one was made (README: the
# install for one user runs update-desktop-database), must forget the
# settings program's entry: it handled zanvomac3: URLs.
cache="$prefix/share/applications/mimeinfo.cache"
if $desktop_entry_removed && [ -f "$cache" ] && [ ! -L "$cache" ]; then
  if command -v update-desktop-database >/dev/null 2>&1; then
    update-desktop-database "$prefix/share/applications" || status=1
  else
    # As update-desktop-database would write it: the entry out of each
    # line, and lines left without a handler dropped.
    sed -e 's/\([=;]\)ZanvoMac3Setting\.desktop;/\1/' -e '/=$/d' "$cache" > "$cache.new" &&
      mv -f -- "$cache.new" "$cache" || status=1
  fi
fi

# The folders the files were in, deepest first, while they are empty.
printf '%s\n' "$folders" | sort -ru | while IFS= read -r folder; do
  while [ -n "$folder" ] && [ "$folder" != "." ] && [ "$folder" != "/" ]; do
    rmdir -- "$prefix/$folder" 2>/dev/null || break
    folder=$(dirname -- "$folder")
  done
done

# The user's sway configuration still starting or choosing the removed
# program: an IBus daemon whose panel command cannot run exits at once.
sway_config="${XDG_CONFIG_HOME:-${HOME:-}/.config}/sway/config"
if [ -f "$sway_config" ] && [ -r "$sway_config" ]; then
  named=$(grep -n -F -e 'lib/zanvo/ZanvoMac3' -e 'ibus engine zanvo' -- "$sway_config")
  if [ -n "$named" ]; then
    echo "uninstall: $sway_config still names the input method; make the IBus daemon's line" \
      "\"exec ibus-daemon -drx --panel=disable\", delete the others, and log in again:"
    printf '%s\n' "$named" | sed 's/^/  line /'
  fi
fi

exit $status
