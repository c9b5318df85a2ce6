#!/usr/bin/env python3
"""Writes the STL models of the 3-D preview: the tool shapes (resources/tools),
the start-up logo and the coordinate arrow (resources/stl) and the extra model
of the import filters.  All geometry is made here from revolved profiles and
extruded outlines.

Tool models are drawn at diameter 6 and length 65 model units with the tip at
z = 0 and the shank along +z (the end mill and the tap along +y, the knife
along -z with the blade tip at z = 0).  Two-part tools hold the cutter as the
first solid and the holder shank as the second (ASCII only).

    python3 tools/stlgen/stlgen.py [resources-folder]
"""
import math
import os
import struct
import sys

SEGMENTS = 24


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def normal(a, b, c):
    u, v = sub(b, a), sub(c, a)
    n = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
    length = math.sqrt(n[0] ** 2 + n[1] ** 2 + n[2] ** 2)
    return (0.0, 0.0, 1.0) if length == 0 else (n[0] / length, n[1] / length, n[2] / length)


def lathe(profile, segments=SEGMENTS, centre=(0.0, 0.0)):
    """Revolves a profile [(radius, z), ...] (bottom to top) about the z axis."""
    tris = []
    cx, cy = centre
    for i in range(segments):
        a0 = 2 * math.pi * i / segments
        a1 = 2 * math.pi * (i + 1) / segments
        for (r0, z0), (r1, z1) in zip(profile, profile[1:]):
            p00 = (cx + r0 * math.cos(a0), cy + r0 * math.sin(a0), z0)
            p01 = (cx + r0 * math.cos(a1), cy + r0 * math.sin(a1), z0)
            p10 = (cx + r1 * math.cos(a0), cy + r1 * math.sin(a0), z1)
            p11 = (cx + r1 * math.cos(a1), cy + r1 * math.sin(a1), z1)
            if r0 > 0:
                tris.append((p00, p01, p11))
            if r1 > 0:
                tris.append((p00, p11, p10))
    return tris


def extrude(outline, z0, z1):
    """A prism over a convex outline [(x, y), ...] (counter-clockwise)."""
    tris = []
    n = len(outline)
    cx = sum(p[0] for p in outline) / n
    cy = sum(p[1] for p in outline) / n
    for i in range(n):
        a, b = outline[i], outline[(i + 1) % n]
        tris.append(((a[0], a[1], z0), (b[0], b[1], z0), (b[0], b[1], z1)))
        tris.append(((a[0], a[1], z0), (b[0], b[1], z1), (a[0], a[1], z1)))
        tris.append(((cx, cy, z1), (a[0], a[1], z1), (b[0], b[1], z1)))
        tris.append(((cx, cy, z0), (b[0], b[1], z0), (a[0], a[1], z0)))
    return tris


def box(x0, y0, z0, x1, y1, z1):
    return extrude([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], z0, z1)


def swap_yz(tris):
    # z up becomes y up (right-handed: (x, y, z) -> (x, z, -y))
    return [tuple((p[0], p[2], -p[1]) for p in t) for t in tris]


def arc_profile(r, z_centre, a_from, a_to, steps=8):
    out = []
    for k in range(steps + 1):
        a = math.radians(a_from + (a_to - a_from) * k / steps)
        out.append((abs(r * math.cos(a)), z_centre + r * math.sin(a)))
    return out


def shank(z0=20.0, z1=65.0, r=3.0):
    # the holder shank of two-part tools, y up
    return swap_yz(lathe([(0, z0), (r, z0), (r, z1), (0, z1)]))


def tools():
    r = 3.0
    top = 65.0
    ball = arc_profile(r, r, -90, 0)
    models = {
        "custom.stl": [lathe([(0, 0), (r, 4), (r, top), (0, top)])],
        "endmill.stl": [swap_yz(lathe([(0, 0), (r, 0), (r, 22), (2.6, 23), (2.6, top), (0, top)]))],
        "drill.stl": [lathe([(0, 0), (r, r * math.tan(math.radians(31))), (r, top), (0, top)])],
        "ballnose.stl": [lathe(ball + [(r, 20), (0, 20)]), shank()],
        "vtip.stl": [lathe([(0, 0), (r, r), (r, top), (0, top)])],
        "tslot.stl": [lathe([(0, 0), (r, 0), (r, 2), (1.2, 2), (1.2, 20), (0, 20)]), shank()],
        "torus.stl": [lathe([(0, 0), (2.0, 0)] + [(2 + math.cos(math.radians(a)), 1 + math.sin(math.radians(a)))
                                                  for a in range(-80, 1, 10)] + [(r, top), (0, top)])],
        "lollipop.stl": [lathe(arc_profile(r, r, -90, 90, 12) + [(1.0, 2 * r + 0.5), (1.0, 20), (0, 20)]),
                         shank()],
        "countersink.stl": [lathe([(0, 0), (r, r * 0.8), (r, 20), (0, 20)]), shank()],
        "dovetail.stl": [lathe([(0, 0), (r, 0), (1.2, 4), (1.2, 20), (0, 20)]), shank()],
        "reamer.stl": [lathe([(0, 0), (2.6, 0), (r, 0.6), (r, top), (0, top)])],
        "tapdrill.stl": [swap_yz(lathe([(0, 0), (2.4, 0)] +
                                       [p for k in range(10) for p in ((r, 1.5 + 2 * k), (2.4, 2.5 + 2 * k))] +
                                       [(2.6, 22), (2.6, top), (0, top)]))],
        "centerdrill.stl": [lathe([(0, 0), (0.8, 0.5), (0.8, 3), (r, 6), (r, top), (0, top)])],
        "knife.stl": [extrude([(-0.2, -r), (0.2, -r), (0.2, r), (-0.2, r)], -top, -12) +
                      extrude([(-0.2, -r), (0.2, -r), (0.2, 0.0), (-0.2, r)], -12, 0.0)],
        "roller.stl": [lathe([(0, 0), (r, 0), (r, 3), (1.0, 3), (1.0, top), (0, top)])],
        "beam.stl": [lathe([(0, 0), (0.3, 0), (0.3, 30), (r, 32), (r, top), (0, top)])],
        "point.stl": [lathe([(0, 0), (0.8, 3), (0.8, top), (0, top)])],
        "default.stl": [lathe([(0, 0), (r, 3), (r, top), (0, top)])],
    }
    return models


def arrow():
    # along +z from 0 to 50, centred at (2r, 2r) so that the placement of the
    # coordinate arrows puts it on its axis
    r = 2.0
    return lathe([(0, 0), (r * 0.5, 0), (r * 0.5, 38), (r, 38), (0, 50)], centre=(2 * r, 2 * r))


def logo():
    # a ring with a tail under a bar: the program's own mark, 150 units wide
    # and 100 high (the start-up screen shows it whole at this ratio)
    tris = []
    outer, inner = 35.0, 25.0
    n = 48
    for i in range(n):
        a0 = 2 * math.pi * i / n
        a1 = 2 * math.pi * (i + 1) / n
        q = [(inner * math.cos(a0), inner * math.sin(a0)), (outer * math.cos(a0), outer * math.sin(a0)),
             (outer * math.cos(a1), outer * math.sin(a1)), (inner * math.cos(a1), inner * math.sin(a1))]
        tris += extrude(q, 0, 10)
    tris += extrude([(16, -20), (24, -28), (46, -48), (40, -52), (12, -26)], 0, 10)
    tris += box(-75, 40, 0, 75, 48, 10)
    return tris


def horseshoe():
    tris = []
    n = 24
    for i in range(n):
        a0 = math.pi * i / n
        a1 = math.pi * (i + 1) / n
        q = [(40 * math.cos(a0), 40 * math.sin(a0)), (60 * math.cos(a0), 60 * math.sin(a0)),
             (60 * math.cos(a1), 60 * math.sin(a1)), (40 * math.cos(a1), 40 * math.sin(a1))]
        tris += extrude(q, 0, 12)
    tris += box(-60, -50, 0, -40, 0, 12) + box(40, -50, 0, 60, 0, 12)
    return tris


def write_ascii(path, solids, name):
    with open(path + ".tmp", "w", encoding="ascii") as f:
        for k, tris in enumerate(solids):
            f.write("solid %s%d\n" % (name, k))
            for a, b, c in tris:
                nx, ny, nz = normal(a, b, c)
                f.write("  facet normal %e %e %e\n    outer loop\n" % (nx, ny, nz))
                for p in (a, b, c):
                    f.write("      vertex %e %e %e\n" % p)
                f.write("    endloop\n  endfacet\n")
            f.write("endsolid %s%d\n" % (name, k))
    os.replace(path + ".tmp", path)


def write_binary(path, tris, name):
    header = ("Quorvane2 model %s" % name).encode("ascii")[:80].ljust(80, b" ")
    with open(path + ".tmp", "wb") as f:
        f.write(header)
        f.write(struct.pack("<I", len(tris)))
        for a, b, c in tris:
            f.write(struct.pack("<12fH", *normal(a, b, c), *a, *b, *c, 0))
    os.replace(path + ".tmp", path)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    res = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "resources")
    tools_dir = os.path.join(res, "tools")
    stl_dir = os.path.join(res, "stl")
    os.makedirs(tools_dir, exist_ok=True)
    os.makedirs(stl_dir, exist_ok=True)
    for name, solids in tools().items():
        path = os.path.join(tools_dir, name)
        base = name[:-4]
        # two-part tools and the default shape in ASCII, the others binary
        if len(solids) > 1 or base == "default":
            write_ascii(path, solids, base)
        else:
            write_binary(path, solids[0], base)
    write_ascii(os.path.join(stl_dir, "logo.stl"), [logo()], "logo")
    write_binary(os.path.join(stl_dir, "arrow.stl"), arrow(), "arrow")
    write_binary(os.path.join(stl_dir, "horseshoe.stl"), horseshoe(), "horseshoe")


if __name__ == "__main__":
    main()
