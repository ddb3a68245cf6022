#!/usr/bin/python3
"""A screen reader's reading of the desktop through libatspi (pyatspi), as
Orca reads it: every event's source, the child it names and the source's
parent are looked at as the event arrives, and every program's tree is
walked again every 0.3-0.5 s. Used by screen_reader_trial; it runs until
killed and reports its walks and events on stderr every 5 s.

It leans on libatspi's own calls (GetChildAtIndex by a count it cached,
calls into objects an event named a moment ago) rather than on QtDBus's, so
it meets what settings.Accessibility's walker may not."""
import random
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import GLib  # noqa: E402
import pyatspi  # noqa: E402

walks = 0
events = 0


def look(obj, depth):
    """Asks `obj` what a screen reader reads aloud, then its children to
    `depth` levels; an object gone meanwhile raises, which is passed over."""
    if obj is None:
        return
    try:
        obj.name, obj.description, obj.getRole(), obj.getState().getStates()
        obj.getRelationSet(), obj.getAttributes(), obj.get_interfaces()
        for ask in (lambda: obj.queryText().getText(0, -1),
                    lambda: obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS),
                    lambda: obj.queryAction().nActions):
            try:
                ask()
            except NotImplementedError:
                pass
        for i in range(min(obj.childCount, 200)):
            child = obj.getChildAtIndex(i)
            if depth > 0:
                look(child, depth - 1)
            elif child is not None:
                child.name, child.getRole()
    except Exception:  # gone meanwhile
        pass


def walk():
    global walks
    try:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            look(desktop.getChildAtIndex(i), 60)
    except Exception:
        pass
    walks += 1
    GLib.timeout_add(random.randint(300, 500), walk)
    return False


def on_event(event):
    global events
    events += 1
    look(event.source, 1)
    if isinstance(event.any_data, pyatspi.Accessible):
        look(event.any_data, 1)
    try:
        look(event.source.parent, 0)
    except Exception:
        pass


def report():
    sys.stderr.write("atspi_reader: %d walks, %d events\n" % (walks, events))
    sys.stderr.flush()
    return True


pyatspi.Registry.registerEventListener(
    on_event, "object:children-changed", "object:state-changed", "object:property-change",
    "object:selection-changed", "object:active-descendant-changed", "focus", "window:activate",
    "window:create")
GLib.timeout_add(100, walk)
GLib.timeout_add(5000, report)
pyatspi.Registry.start()
