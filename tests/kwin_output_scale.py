#!/usr/bin/python3
"""Sets the scale of KWin's first output, as Plasma's display settings do,
through KWin's output management (kde_output_management_v2):

  kwin_output_scale.py SCALE

KWin 6 takes no fractional scale from --scale on its virtual output: it
makes the output larger instead and leaves its scale at 1.
"""
import struct
import sys

from kwin_keys import Connection, bind, fail

CREATE_CONFIGURATION, SCALE, APPLY = 0, 4, 5
APPLIED, FAILED = 0, 1


def main(scale):
    connection = Connection()
    output = bind(connection, "kde_output_device_v2", 1)
    management = bind(connection, "kde_output_management_v2", 1)
    configuration = connection.new_id()
    connection.send(management, CREATE_CONFIGURATION, struct.pack("=I", configuration))
    connection.send(configuration, SCALE, struct.pack("=Ii", output, round(scale * 256)))
    connection.send(configuration, APPLY)
    while True:
        target, opcode, _ = connection.event()
        if target == configuration:
            if opcode == FAILED:
                fail(f"KWin did not take the scale {scale}")
            if opcode == APPLIED:
                return


if __name__ == "__main__":
    main(float(sys.argv[1]))
