#!/usr/bin/python3
"""The README's sway table: `nihao` Space typed at a given pace into fresh
fields of a headless sway, with IBus's own panel or none, fields of GTK 3 and
Qt 6 on Wayland and on Xwayland.

usage: sway_panel_typing.py BUILD [--runs N] [--delay MS] [--only ROW]

Each row is one login of its own: a new session bus, a headless sway whose
configuration starts the IBus daemon as a user's would (IBus's panel: plain
`ibus-daemon -drx`, then `ibus engine zanvo`; none: the README's line with
`ZanvoMac3 --select` as the panel), the build's component folder in
IBUS_COMPONENT_PATH. Each run starts a fresh field, waits until it has the
focus, types with wtype (-d MS between keys) and reads the field's text once
it has been unchanged for 1.5 s (at most 10 s). Prints one line per run and
a summary per cell.

Needs sway, wtype, Xwayland (the xwayland package) for the Xwayland cells
and IBus's panel (ibus-ui-gtk3, which the daemon starts under Xwayland only),
and a user other than root (sway refuses root: run it as
`setpriv --reuid=65534 --regid=65534 --clear-groups`).
"""
import argparse
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
GTK_ENTRY = os.path.join(HERE, '..', 'ZanvoMac3', 'ibus', 'testing', 'gtk_entry.py')

# (name, panel, Xwayland on, fields)
ROWS = [
    ('its own (the default)', 'own', True, ['gtk-wayland', 'qt-wayland', 'gtk-x', 'qt-x']),
    ('none (--select)', 'none', True, ['gtk-wayland', 'qt-wayland', 'gtk-x', 'qt-x']),
    ('none (--select), Xwayland off', 'none', False, ['gtk-wayland', 'qt-wayland']),
]


class Field:
    """A field program; its output lines are read as they come."""

    def __init__(self, kind, build, env):
        env = dict(env)
        if kind.startswith('gtk'):
            env['GTK_IM_MODULE'] = 'ibus'
            env['GDK_BACKEND'] = 'wayland' if kind == 'gtk-wayland' else 'x11'
            command = ['/usr/bin/python3', GTK_ENTRY, 'zanvo-measure', 'zanvo-measure']
        else:
            env['QT_IM_MODULE'] = 'ibus'
            env['QT_QPA_PLATFORM'] = 'wayland' if kind == 'qt-wayland' else 'xcb'
            command = [os.path.join(build, 'ZanvoMac3', 'zanvo_line_edit')]
        self.process = subprocess.Popen(command, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL)
        self.lines = []
        self.buffer = b''

    def read(self, timeout):
        ready, _, _ = select.select([self.process.stdout], [], [], timeout)
        if not ready:
            return False
        data = os.read(self.process.stdout.fileno(), 65536)
        if not data:
            return False
        self.buffer += data
        *whole, self.buffer = self.buffer.split(b'\n')
        self.lines += [line.decode('utf-8', 'replace') for line in whole]
        return True

    def wait_for(self, line, limit):
        end = time.monotonic() + limit
        while line not in self.lines and time.monotonic() < end:
            self.read(end - time.monotonic())
        return line in self.lines

    def settled_text(self, quiet=1.5, limit=10.0):
        end = time.monotonic() + limit
        last = time.monotonic()
        while time.monotonic() < end and time.monotonic() - last < quiet:
            if self.read(min(quiet, end - time.monotonic())):
                last = time.monotonic()
        texts = [line[5:] for line in self.lines if line.startswith('text ')]
        return texts[-1] if texts else ''

    def end(self):
        self.process.kill()
        self.process.wait()


def login(build, panel, xwayland, folder):
    """Starts a session bus and sway; returns (processes, environment)."""
    env = {
        'PATH': os.environ.get('PATH', '/usr/bin:/bin'),
        'HOME': folder,
        'XDG_RUNTIME_DIR': os.path.join(folder, 'run'),
        'XDG_CONFIG_HOME': os.path.join(folder, '.config'),
        'XDG_CACHE_HOME': os.path.join(folder, '.cache'),
        'XDG_DATA_HOME': os.path.join(folder, '.local', 'share'),
        'XDG_SESSION_TYPE': 'wayland',
        'GSETTINGS_BACKEND': 'memory',
        'IBUS_COMPONENT_PATH': '/usr/share/ibus/component:' + os.path.join(build, 'ibus', 'component'),
        'ZANVO_RESOURCES': os.path.join(build, 'resources'),
        'WLR_BACKENDS': 'headless',
        'WLR_LIBINPUT_NO_DEVICES': '1',
        'WLR_RENDERER': 'pixman',
        'LANG': 'C.UTF-8',
    }
    os.makedirs(env['XDG_RUNTIME_DIR'], mode=0o700, exist_ok=True)
    bus = subprocess.Popen(['dbus-daemon', '--session', '--nofork', '--print-address'], stdout=subprocess.PIPE,
                           env=env, text=True)
    env['DBUS_SESSION_BUS_ADDRESS'] = bus.stdout.readline().strip()
    program = os.path.join(build, 'ZanvoMac3', 'ZanvoMac3')
    daemon = ('exec ibus-daemon -drx' if panel == 'own' else
              'exec ibus-daemon -drx --panel="%s --select"' % program)
    config = os.path.join(folder, 'sway.config')
    with open(config, 'w') as f:
        f.write('output HEADLESS-1 resolution 1280x800\n')
        f.write('xwayland %s\n' % ('force' if xwayland else 'disable'))
        f.write(daemon + '\n')
        f.write('exec env > %s/env.part && mv %s/env.part %s/env\n' % (folder, folder, folder))
    sway = subprocess.Popen(['sway', '-c', config], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env_file = os.path.join(folder, 'env')
    for _ in range(200):
        if os.path.exists(env_file):
            break
        time.sleep(0.05)
    with open(env_file) as f:
        seen = dict(line.rstrip('\n').split('=', 1) for line in f if '=' in line)
    for name in ('WAYLAND_DISPLAY', 'DISPLAY', 'SWAYSOCK'):
        if name in seen:
            env[name] = seen[name]
        else:
            env.pop(name, None)
    # The engine: the panel or --select chooses one; with IBus's panel ours
    # is chosen after it, as a user would.
    for _ in range(200):
        engine = subprocess.run(['ibus', 'engine'], env=env, capture_output=True, text=True).stdout.strip()
        if panel == 'none' and engine == 'zanvo':
            break
        if panel == 'own' and engine and engine != 'zanvo':
            subprocess.run(['ibus', 'engine', 'zanvo'], env=env, capture_output=True)
        if panel == 'own' and engine == 'zanvo':
            break
        time.sleep(0.1)
    return [sway, bus], env, engine


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('build')
    parser.add_argument('--runs', type=int, default=5)
    parser.add_argument('--delay', type=int, default=120)
    parser.add_argument('--only', type=int)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    for n, (name, panel, xwayland, fields) in enumerate(ROWS):
        if args.only is not None and n != args.only:
            continue
        folder = tempfile.mkdtemp(prefix='zanvo-measure-')
        processes, env, engine = login(build, panel, xwayland, folder)
        panels = subprocess.run(['pgrep', '-u', str(os.getuid()), '-f', 'ibus-ui-gtk3'], capture_output=True,
                                text=True).stdout.split()
        print('## %s: engine %s, DISPLAY %s, IBus panel %s' %
              (name, engine, env.get('DISPLAY', '-'), 'running' if panels else 'none'), flush=True)
        keyboard = subprocess.Popen(['wtype', '-'], env=env, stdin=subprocess.PIPE)
        for kind in fields:
            results = []
            for run in range(args.runs):
                field = Field(kind, build, env)
                if not field.wait_for('ready', 20):
                    results.append('(no focus)')
                    field.end()
                    continue
                subprocess.run(['wtype', '-d', str(args.delay), 'nihao', '-k', 'space'], env=env)
                results.append(field.settled_text())
                field.end()
                print('%s run %d: %r' % (kind, run + 1, results[-1]), flush=True)
            good = sum(1 for r in results if r == '你好')
            print('%s | %s: %d of %d %s' % (name, kind, good, len(results), results), flush=True)
        keyboard.stdin.close()
        keyboard.wait()
        subprocess.run(['swaymsg', 'exit'], env=env, capture_output=True)
        subprocess.run(['ibus', 'exit'], env=env, capture_output=True)
        for p in processes:
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
        shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
