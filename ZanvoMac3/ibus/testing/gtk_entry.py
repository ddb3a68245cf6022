#!/usr/bin/python3
"""The GTK 3 application of the typing tests: a window with a Gtk.Entry that
takes its input through GTK's IBus module (the test starts it with
GTK_IM_MODULE=ibus), and a second one below it.

usage: gtk_entry.py TITLE [PROGRAM]
PROGRAM is the program name GTK gives IBus ("gtk3-im:PROGRAM") and the X
window's WM_CLASS ("PROGRAM", "Program"); default "zanvo-gtk-entry".

It reports on its standard output, one line each, as zanvo_line_edit does:
  ready             the entry has the focus for the first time
  preedit <text>    the composition the input method shows
  text <text>       the entry's text after each change
  focus out         the entry lost the focus
  other <text>      the second entry's text after each change
  key <name>        a key reached the entry (GTK's name of its key): the
                    input method passed it on, and GTK's own handling of it,
                    such as the reset of the input method that Escape
                    makes, is under way
  took <name>       the entry's key handler took that key (take-keys)
  release <name>    a key's release reached the entry
It reads commands from its standard input, one a line:
  clear             empties the entry
  next              moves the focus to the second entry
  caret             says "caret <x> <y>": the screen point after the last
                    character shown (the preedit's end while composing at the
                    end), at the bottom of the line
  hold-focus-out    the entry's next loss of the focus reaches it (and its
                    input method) only at "release-focus-out", as in a busy
                    program that handles the focus change late while the
                    input method's signals still come at once; says
                    "holding", and "held" once the focus has gone
  release-focus-out hands the held loss of the focus on
  take-keys NAMES   the entry's key handler takes the keys of these GTK
                    names (as an editor's single-key commands do): they
                    type nothing. Says "taking NAMES".
  slow-sent-keys MS the keys the input method sends or passes back (IBus's
                    module marks both alike) reach the entry MS milliseconds
                    late, in order, as in a busy program whose event queue
                    is long; the commits and preedits still come at once.
                    Says "slow MS".
  copy <text>       puts the text on the clipboard; says "copied"
  quit              ends the program
The window stays when its standard input ends.
"""
import sys

import gi

gi.require_version('Gtk', '3.0')
from gi.repository import GLib  # noqa: E402

TITLE = sys.argv[1] if len(sys.argv) > 1 else 'zanvo-gtk-entry'
# Before GTK starts, which names the window's class after it.
GLib.set_prgname(sys.argv[2] if len(sys.argv) > 2 else 'zanvo-gtk-entry')
from gi.repository import Gdk, Gtk  # noqa: E402


def say(line):
    sys.stdout.write(line + '\n')
    sys.stdout.flush()


window = Gtk.Window(title=TITLE)
window.set_default_size(420, 80)
window.move(80, 80)
entry = Gtk.Entry()
entry.set_width_chars(40)
other = Gtk.Entry()
box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
box.add(entry)
box.add(other)
window.add(box)
ready = False
# IBus's mark on the keys an engine sends (forward-key-event) or passes back.
FORWARDED = 1 << 25
sent_key_delay = 0


def focus_in(*_):
    global ready
    if not ready:
        ready = True
        say('ready')
    return False


hold_focus_out = False
held_focus_out = None


def focus_out(_, event):
    global held_focus_out
    if hold_focus_out and held_focus_out is None:
        # Stops the entry's own handler, which tells the input method.
        held_focus_out = event.copy()
        say('held')
        return True
    say('focus out')
    return False


taken_keys = set()


def key_press(_, event):
    name = Gdk.keyval_name(event.keyval) or str(event.keyval)
    say('key ' + name)
    if name in taken_keys:
        say('took ' + name)
        return True
    return False


def key_release(_, event):
    say('release ' + (Gdk.keyval_name(event.keyval) or str(event.keyval)))
    return False


def hold_sent_key(_, event):
    if not sent_key_delay or not int(event.state) & FORWARDED:
        return False
    late = event.copy()

    def deliver():
        entry.event(late)
        return False

    GLib.timeout_add(sent_key_delay, deliver)
    return True


window.connect('key-press-event', hold_sent_key)
window.connect('key-release-event', hold_sent_key)
entry.connect('changed', lambda e: say('text ' + e.get_text()))
other.connect('changed', lambda e: say('other ' + e.get_text()))
entry.connect('preedit-changed', lambda e, p: say('preedit ' + p))
entry.connect('key-press-event', key_press)
entry.connect('key-release-event', key_release)
entry.connect('focus-in-event', focus_in)
entry.connect('focus-out-event', focus_out)
window.connect('destroy', Gtk.main_quit)


def command(channel, condition):
    global sent_key_delay, hold_focus_out, held_focus_out
    line = channel.readline()
    if not line:  # no more commands; the window stays
        return False
    if line.strip() == 'quit':
        Gtk.main_quit()
        return False
    if line.strip() == 'clear':
        entry.set_text('')
    if line.strip() == 'next':
        other.grab_focus()
    if line.strip() == 'caret':
        say_caret()
    if line.strip() == 'hold-focus-out':
        hold_focus_out = True
        say('holding')
    if line.strip() == 'release-focus-out':
        hold_focus_out = False
        if held_focus_out is not None:
            late, held_focus_out = held_focus_out, None
            entry.event(late)
    if line.startswith('take-keys '):
        taken_keys.update(line.split()[1:])
        say('taking ' + ' '.join(line.split()[1:]))
    if line.startswith('copy '):
        Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).set_text(line[len('copy '):].rstrip('\n'), -1)
        say('copied')
    if line.startswith('slow-sent-keys '):
        sent_key_delay = int(line.split()[1])
        say('slow %d' % sent_key_delay)
    return True


def say_caret():
    _, logical = entry.get_layout().get_pixel_extents()
    x, y = entry.get_layout_offsets()
    wx, wy = entry.translate_coordinates(window, 0, 0)
    _, ox, oy = window.get_window().get_origin()
    say('caret %d %d' % (ox + wx + x + logical.x + logical.width, oy + wy + y + logical.y + logical.height))


GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP,
                  command)
window.show_all()
entry.grab_focus()
Gtk.main()
