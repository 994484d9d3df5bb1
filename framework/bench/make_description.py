#!/usr/bin/env python3
"""Writes a generated description file of about SIZE megabytes (features with
options, layout blocks and constraint rules, CR LF line ends), the same shape
as the parser benchmark's generated description.

usage: make_description.py SIZE_MB OUT_FILE
"""
import sys


def feature(f, options):
    name = f"Feature{f}"
    out = [f"*Feature: {name}\r\n{{\r\n",
           f"    *rcNameID: RES.{10000 + f}\r\n    *DefaultOption: Opt0\r\n",
           "    *DataType: BYTE\r\n    *OEMDataType: OEMDM_MUST\r\n",
           f"    *DMOrder: {f}\r\n    *DdmMap: {f + 1000}   // function ID\r\n"]
    for o in range(options):
        out.append(f"    *Option: Opt{o}\r\n    {{\r\n"
                   f"        *rcNameID: RES.{20000 + o}\r\n        *Value: {o}\r\n"
                   f"        *DdmMap: 0x{o + 10}\r\n"
                   f"        *Name: \"Option {o} of {name}\"\r\n    }}\r\n")
    out.append("}\r\n")
    return "".join(out)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    target = float(sys.argv[1]) * 1024 * 1024
    with open(sys.argv[2], "w", newline="") as out:
        out.write("*% Generated description\r\n*RegSubKey: \"QZ Sample\\Bench\"\r\n"
                  "*ModelID: 0x07B3\r\n#DEFINE RES StringRes\r\n")
        written = 0
        f = 0
        while written < target * 0.9:
            text = feature(f, 10)
            out.write(text)
            written += len(text)
            f += 1
        out.write("*LayoutHierarchy: DOCPROP\r\n{\r\n")
        for t in range(f // 50):
            out.write(f"    *Tab: TAB_T{t}\r\n    {{\r\n")
            for c in range(50):
                out.write(f"        *ComboBox: CMB_{t * 50 + c}\r\n        {{\r\n"
                          f"            *Feature: Feature{t * 50 + c}\r\n        }}\r\n")
            out.write("    }\r\n")
        out.write("}\r\n")
        for c in range(0, f - 1, 10):
            out.write(f"*ConstraintsArray: C{c}\r\n{{\r\n"
                      f"    *Constraint: LIST( Feature{c}.Opt1 , Feature{c + 1}.Opt2 )\r\n}}\r\n")


main()
