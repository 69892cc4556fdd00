#!/usr/bin/python3
"""Checks the release exe: what it imports, its PE header, its manifest,
its version resource and its size.

usage: check_release.py EXE VERSION ALLOWLIST
"""
import re
import struct
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

MAXIMUM_SIZE = 20 * 1024
WINDOWS_SETTINGS_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
WINDOWS_SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
ASSEMBLY_V1 = "{urn:schemas-microsoft-com:asm.v1}"


def objdump_private_headers(exe):
    return subprocess.run(["i686-w64-mingw32-objdump", "-p", exe], check=True,
                          capture_output=True, text=True).stdout


def imports(headers):
    """(dll, function) pairs from objdump's import tables."""
    found = set()
    dll = None
    for line in headers.splitlines():
        named = re.match(r"\s*DLL Name: (\S+)", line)
        if named:
            dll = named.group(1)
            continue
        entry = re.match(r"\s+[0-9a-f]+\s+[0-9]+\s+(\w+)\s*$", line)
        if dll and entry:
            found.add((dll, entry.group(1)))
    return found


def allowlist(path):
    allowed = set()
    for line in open(path):
        line = line.split("#", 1)[0].strip()
        if line:
            dll, function = line.split()
            allowed.add((dll, function))
    return allowed


def header_field(headers, name):
    match = re.search(r"^%s\s+(\S+)" % re.escape(name), headers, re.MULTILINE)
    return match.group(1) if match else None


def manifest(data):
    start = data.find(b"<?xml")
    end = data.find(b"</assembly>", start)
    if start < 0 or end < 0:
        return None
    return ElementTree.fromstring(data[start:end + len(b"</assembly>")])


def version_strings(data):
    """The values of the version resource's StringFileInfo, which are UTF-16."""
    text = data.decode("utf-16-le", errors="replace")
    values = {}
    for key in ("FileVersion", "ProductVersion", "ProductName", "OriginalFilename",
                "FileDescription", "LegalCopyright"):
        match = re.search(key + "\x00+([^\x00]+)", text)
        if match:
            values[key] = match.group(1)
    return values


def main():
    exe, version, allowlist_path = sys.argv[1:4]
    data = open(exe, "rb").read()
    headers = objdump_private_headers(exe)
    problems = []

    imported = imports(headers)
    if not imported:
        problems.append("no imports found: the import table could not be read")
    for dll, function in sorted(imported - allowlist(allowlist_path)):
        problems.append("imports %s from %s, which is not on the Windows 95 list" % (function, dll))

    expected_header = {"Subsystem": "00000002", "MajorSubsystemVersion": "4",
                       "MinorSubsystemVersion": "0", "MajorOSystemVersion": "4",
                       "MinorOSystemVersion": "0", "Time/Date": None}
    for field, want in expected_header.items():
        got = header_field(headers, field)
        if field == "Time/Date":
            pe_offset = struct.unpack_from("<I", data, 0x3C)[0]
            stamp = struct.unpack_from("<I", data, pe_offset + 8)[0]
            if stamp != 0:
                problems.append("the PE header carries a time stamp (%d)" % stamp)
        elif got != want:
            problems.append("%s is %s, want %s" % (field, got, want))

    assembly = manifest(data)
    if assembly is None:
        problems.append("no application manifest in the exe")
    else:
        aware = assembly.find(".//%sdpiAware" % WINDOWS_SETTINGS_2005)
        awareness = assembly.find(".//%sdpiAwareness" % WINDOWS_SETTINGS_2016)
        if aware is None or aware.text.strip().lower() != "true":
            problems.append("the manifest does not declare dpiAware true")
        if awareness is None or [v.strip() for v in awareness.text.split(",")] != ["PerMonitorV2", "PerMonitor"]:
            problems.append("the manifest does not declare dpiAwareness PerMonitorV2, PerMonitor")
        identity = assembly.find("%sassemblyIdentity" % ASSEMBLY_V1)
        # An assembly version has four parts; the project's three come first.
        if identity is None or identity.get("version") != version + ".0":
            problems.append("the manifest's assembly version is %r, want %r"
                            % (None if identity is None else identity.get("version"), version + ".0"))

    strings = version_strings(data)
    for key in ("FileVersion", "ProductVersion"):
        if strings.get(key) != version:
            problems.append("version resource %s is %r, want %r" % (key, strings.get(key), version))
    if strings.get("OriginalFilename") != "pelcor.exe":
        problems.append("version resource OriginalFilename is %r" % strings.get("OriginalFilename"))

    if len(data) > MAXIMUM_SIZE:
        problems.append("the exe is %d bytes, more than %d" % (len(data), MAXIMUM_SIZE))

    for problem in problems:
        print("release check: " + problem)
    if not problems:
        print("release check: %s is %d bytes and imports %d functions, all on the list"
              % (exe, len(data), len(imported)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
