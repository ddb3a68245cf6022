#!/usr/bin/python3
"""A GTK 3 window with one field of a kind whose text does not simply grow by
the keys typed, for the typing tests (GTK_IM_MODULE=ibus).

usage: gtk_field.py TITLE KIND [ARGUMENT]
KIND is one of
  view              a Gtk.TextView holding ARGUMENT, the caret at its start
  overwrite         the same in overwrite mode (as after the Insert key)
  limit             a Gtk.Entry that takes at most ARGUMENT characters
  complete          a Gtk.Entry completing inline from the words of
                    ARGUMENT (comma-separated), once it holds 5 characters
  complete-first    the same from its first character (GTK's default)
  complete-popup    the same with the list of completions shown too
  entry             a plain Gtk.Entry
  upper             a Gtk.Entry that upper-cases what is typed into it
  refuse            a Gtk.Entry that refuses the characters of ARGUMENT
and a plain Gtk.Entry below it.

It reports on its standard output, one line each:
  ready             the field has the focus for the first time
  text <text>       the field's text after each change
  preedit <text>    the composition the input method shows
  key <name>        a key reached the field (GTK's name of its key)
  focus out, focus in   the field lost the focus, has it again
It reads commands from its standard input, one a line:
  slow-sent-keys MS the keys the input method passes back or sends reach
                    the field MS milliseconds late, in order, as in a busy
                    program whose event queue is long; its commits and
                    preedits still come at once. Says "slow MS".
  quit              ends the program
"""
import sys

import gi

gi.require_version('Gtk', '3.0')
from gi.repository import GLib  # noqa: E402

TITLE = sys.argv[1]
KIND = sys.argv[2]
ARGUMENT = sys.argv[3] if len(sys.argv) > 3 else ''
GLib.set_prgname('zanvo-gtk-field')
from gi.repository import Gdk, Gtk  # noqa: E402


def say(line):
    sys.stdout.write(line + '\n')
    sys.stdout.flush()


def text_view(overwrite):
    view = Gtk.TextView()
    view.set_size_request(400, 40)
    buffer = view.get_buffer()
    buffer.set_text(ARGUMENT)
    buffer.place_cursor(buffer.get_start_iter())
    view.set_overwrite(overwrite)
    buffer.connect('changed', lambda b: say('text ' + b.get_text(b.get_start_iter(), b.get_end_iter(), False)))
    return view


def upper_case(entry):
    text = entry.get_text()
    if text.upper() != text:
        at = entry.get_position()
        entry.set_text(text.upper())
        entry.set_position(at)


def refuse(entry, new_text, length, position):
    if any(c in ARGUMENT for c in new_text):
        entry.stop_emission_by_name('insert-text')


def entry_of(kind):
    entry = Gtk.Entry()
    entry.set_width_chars(40)
    if kind == 'limit':
        entry.set_max_length(int(ARGUMENT))
    if kind in ('complete', 'complete-first', 'complete-popup'):
        words = Gtk.ListStore(str)
        for word in ARGUMENT.split(','):
            words.append([word])
        completion = Gtk.EntryCompletion()
        completion.set_model(words)
        completion.set_text_column(0)
        completion.set_inline_completion(True)
        completion.set_popup_completion(kind == 'complete-popup')
        completion.set_minimum_key_length(5 if kind == 'complete' else 1)
        entry.set_completion(completion)
    if kind == 'upper':
        entry.connect('changed', upper_case)
    if kind == 'refuse':
        entry.connect('insert-text', refuse)
    entry.connect('changed', lambda e: say('text ' + e.get_text()))
    return entry


window = Gtk.Window(title=TITLE)
window.set_default_size(420, 80)
window.move(80, 80)
field = text_view(KIND == 'overwrite') if KIND in ('view', 'overwrite') else entry_of(KIND)
other = Gtk.Entry()
box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
box.add(field)
box.add(other)
window.add(box)
ready = False


def focus_in(*_):
    global ready
    say('focus in' if ready else 'ready')
    ready = True
    return False


def key_press(_, event):
    say('key ' + (Gdk.keyval_name(event.keyval) or str(event.keyval)))
    return False


field.connect('preedit-changed', lambda f, p: say('preedit ' + p))
field.connect('key-press-event', key_press)
field.connect('focus-in-event', focus_in)
field.connect('focus-out-event', lambda *_: say('focus out') and False)
window.connect('destroy', Gtk.main_quit)


# IBus's mark on the keys an engine sends (forward-key-event) or passes back.
FORWARDED = 1 << 25
sent_key_delay = 0


def hold_sent_key(_, event):
    if not sent_key_delay or not int(event.state) & FORWARDED:
        return False
    late = event.copy()

    def deliver():
        field.event(late)
        return False

    GLib.timeout_add(sent_key_delay, deliver)
    return True


window.connect('key-press-event', hold_sent_key)
window.connect('key-release-event', hold_sent_key)


def command(channel, condition):
    global sent_key_delay
    line = channel.readline()
    if not line:  # no more commands; the window stays
        return False
    if line.strip() == 'quit':
        Gtk.main_quit()
        return False
    if line.startswith('slow-sent-keys '):
        sent_key_delay = int(line.split()[1])
        say('slow %d' % sent_key_delay)
    return True


GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP,
                  command)
window.show_all()
field.grab_focus()
Gtk.main()
