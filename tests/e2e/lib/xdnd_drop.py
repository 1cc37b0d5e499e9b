#!/usr/bin/python3
"""Drops files on an X window the way a file manager does (XDND, text/uri-list).

Usage: xdnd_drop.py WINDOW_ID PATH...
WINDOW_ID is the client window that takes drops (decimal or 0x hex). Exits 0
once the target has taken the drop and said it finished; 1 otherwise.
Needs the Debian package python3-xlib (run with the system's python3).
"""
import sys
import time
from urllib.parse import quote

from Xlib import X, Xatom, display
from Xlib.protocol import event

XDND_VERSION = 5


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    d = display.Display()
    atom = d.intern_atom
    root = d.screen().root
    target = d.create_resource_object("window", int(sys.argv[1], 0))
    uri_list = "".join("file://" + quote(path) + "\r\n" for path in sys.argv[2:]).encode()
    uri_type = atom("text/uri-list")

    source = root.create_window(-10, -10, 1, 1, 0, X.CopyFromParent, event_mask=X.PropertyChangeMask)
    # A server timestamp, from a property change on our own window.
    source.change_property(atom("XdndTypeList"), Xatom.ATOM, 32, [uri_type])
    d.flush()
    stamp = X.CurrentTime
    while stamp == X.CurrentTime:
        e = d.next_event()
        if e.type == X.PropertyNotify:
            stamp = e.time
    source.set_selection_owner(atom("XdndSelection"), stamp)

    def send(name, data):
        message = event.ClientMessage(window=target, client_type=atom(name), data=(32, data))
        target.send_event(message, event_mask=0)
        d.flush()

    geometry = target.get_geometry()
    # The target's centre in the root's coordinates.
    at = root.translate_coords(target, geometry.width // 2, geometry.height // 2)
    send("XdndEnter", [source.id, XDND_VERSION << 24, uri_type, 0, 0])
    send("XdndPosition", [source.id, 0, (at.x << 16) | at.y, stamp, atom("XdndActionCopy")])

    dropped = False
    deadline = time.time() + 10
    while time.time() < deadline:
        if not d.pending_events():
            time.sleep(0.01)
            continue
        e = d.next_event()
        if e.type == X.ClientMessage:
            name = d.get_atom_name(e.client_type)
            values = e.data[1]
            if name == "XdndStatus" and not dropped:
                if not values[1] & 1:
                    print("the window does not take the drop", file=sys.stderr)
                    send("XdndLeave", [source.id, 0, 0, 0, 0])
                    return 1
                send("XdndDrop", [source.id, 0, stamp, 0, 0])
                dropped = True
            elif name == "XdndFinished":
                return 0
        elif e.type == X.SelectionRequest:
            requestor = e.requestor
            prop = e.property if e.property != X.NONE else e.target
            if e.target == uri_type:
                requestor.change_property(prop, uri_type, 8, uri_list)
            else:
                prop = X.NONE
            notify = event.SelectionNotify(time=e.time, requestor=requestor, selection=e.selection,
                                           target=e.target, property=prop)
            requestor.send_event(notify)
            d.flush()
    print("the drop did not finish within 10 s", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
