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

# 20 KiB and one more sector, which a manifest in the documented form and a
# version resource that names the licence took.
MAXIMUM_SIZE = 21 * 1024
WINDOWS_SETTINGS_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
WINDOWS_SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
ASSEMBLY_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASSEMBLY_V2 = "{urn:schemas-microsoft-com:asm.v2}"
ASSEMBLY_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
# Every element of the manifest is in one of these.
MANIFEST_NAMESPACES = {ASSEMBLY_V1, ASSEMBLY_V2, ASSEMBLY_V3, COMPATIBILITY, WINDOWS_SETTINGS_2005,
                       WINDOWS_SETTINGS_2016}
# Vista, 7, 8, 8.1, and 10 and 11.
SUPPORTED_OS = ["{e2011457-1546-43c5-a5fe-008deee3d3f0}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
                "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
                "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"]
# IMAGE_DLLCHARACTERISTICS_NO_SEH and _TERMINAL_SERVER_AWARE.
NO_SEH = 0x0400
TERMINAL_SERVER_AWARE = 0x8000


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


def manifest_text(data):
    start = data.find(b"<?xml")
    end = data.find(b"</assembly>", start)
    if start < 0 or end < 0:
        return None
    return data[start:end + len(b"</assembly>")].decode("utf-8")


def manifest_problems(text):
    """What the manifest lacks of the documented form, or has that XP's
    parser is known to refuse."""
    problems = []
    assembly = ElementTree.fromstring(text)
    for element in assembly.iter():
        namespace = element.tag.split("}")[0] + "}" if element.tag.startswith("{") else ""
        if namespace not in MANIFEST_NAMESPACES:
            problems.append("the manifest's <%s> is in no namespace Windows reads" % element.tag)
    for tag in re.findall(r"<[^!?/][^>]*>", text):
        if len(re.findall(r"\sxmlns(?::\w+)?=", tag)) > 1:
            problems.append("a manifest element declares two namespaces: %s" % tag)
    for prefixed in ("asmv3:application", "asmv3:windowsSettings"):
        if "<" + prefixed not in text:
            problems.append("the manifest has no <%s>" % prefixed)
    level = assembly.find("%strustInfo/%ssecurity/%srequestedPrivileges/%srequestedExecutionLevel"
                          % ((ASSEMBLY_V2,) * 4))
    if level is None or level.get("level") != "asInvoker" or level.get("uiAccess") != "false":
        problems.append("the manifest does not ask for asInvoker without uiAccess in asm.v2's trustInfo")
    ids = [os.get("Id") for os in assembly.findall("%scompatibility/%sapplication/%ssupportedOS"
                                                  % ((COMPATIBILITY,) * 3))]
    if ids != SUPPORTED_OS:
        problems.append("the manifest names the systems %s, want Vista to 10 and 11: %s" % (ids, SUPPORTED_OS))
    return problems


def manifest(data):
    text = manifest_text(data)
    return None if text is None else ElementTree.fromstring(text)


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

    characteristics = int(header_field(headers, "DllCharacteristics") or "0", 16)
    wanted = TERMINAL_SERVER_AWARE | (NO_SEH if "pei-i386" in headers else 0)
    if characteristics & wanted != wanted:
        problems.append("DllCharacteristics is %04x, without %04x" % (characteristics, wanted & ~characteristics))

    assembly = manifest(data)
    if assembly is None:
        problems.append("no application manifest in the exe")
    else:
        problems.extend(manifest_problems(manifest_text(data)))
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
    if "MIT" not in strings.get("LegalCopyright", ""):
        problems.append("version resource LegalCopyright is %r, which names no licence"
                        % strings.get("LegalCopyright"))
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
