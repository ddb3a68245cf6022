#!/usr/bin/python3
"""A desktop's notification server for the tests, as mako or GNOME Shell
serve org.freedesktop.Notifications on the session bus.

It reports on its standard output, one line each:
  ready                    it owns the name
  notify <summary>\t<body> a notification came
and ends when its standard input ends.
"""
import sys

from gi.repository import Gio, GLib

INTERFACE = '''
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>
'''

shown = 0


def say(line):
    print(line, flush=True)


def call(connection, sender, path, interface, method, parameters, invocation):
    global shown
    if method == 'Notify':
        shown += 1
        say('notify %s\t%s' % (parameters[3], parameters[4]))
        invocation.return_value(GLib.Variant('(u)', (shown,)))
    elif method == 'GetCapabilities':
        invocation.return_value(GLib.Variant('(as)', (['body', 'actions'],)))
    elif method == 'GetServerInformation':
        invocation.return_value(GLib.Variant('(ssss)', ('zanvo-test', 'zanvo', '1', '1.2')))
    else:
        invocation.return_value(None)


def acquired(connection, name):
    say('ready')


def main():
    loop = GLib.MainLoop()
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.register_object('/org/freedesktop/Notifications', node.interfaces[0], call, None, None)
    Gio.bus_own_name_on_connection(bus, 'org.freedesktop.Notifications', Gio.BusNameOwnerFlags.NONE, acquired,
                                   lambda *_: loop.quit())
    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                      GLib.IOCondition.IN | GLib.IOCondition.HUP, lambda *_: loop.quit() if not sys.stdin.readline() else True)
    loop.run()


if __name__ == '__main__':
    main()
