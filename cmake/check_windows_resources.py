#!/usr/bin/env python3
"""Checks the resources of a Windows program: its version information gives
the project's version and copyright, its icon holds the sizes that Explorer
shows, and its manifest asks for the user's own rights, names the Windows
versions from Vista to 11 and declares long paths. Reads the PE file itself
(standard library only).

    check_windows_resources.py --program tarnwick.exe --version 1.06
        --copyright "Copyright (c) ..."

Exits with status 1 and one line per problem when anything is missing.
"""

import argparse
import struct
import sys
import xml.etree.ElementTree as ElementTree

RT_ICON = 3
RT_GROUP_ICON = 14
RT_VERSION = 16
RT_MANIFEST = 24
ICON_SIZES = {16, 32, 48, 256}
SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}": "Windows Vista",
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11",
}
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"


class NotAProgram(Exception):
    pass


def resource_section(image):
    """The bytes of the image mapped at their virtual addresses (only the
    sections' raw data), and the RVA of the resource directory."""
    if image[:2] != b"MZ":
        raise NotAProgram("no MZ header")
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        raise NotAProgram("no PE signature")
    sections, optional_size = struct.unpack_from("<2xH12xH", image, pe + 4)
    optional = pe + 24
    magic = struct.unpack_from("<H", image, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    resource_rva, resource_size = struct.unpack_from("<II", image,
                                                     directories + 2 * 8)
    if resource_size == 0:
        raise NotAProgram("no resources at all")
    table = optional + optional_size
    mapping = []
    for i in range(sections):
        virtual_size, address, raw_size, raw_at = struct.unpack_from(
            "<8xIIII", image, table + 40 * i)
        mapping.append((address, max(virtual_size, raw_size), raw_at))
    return mapping, resource_rva


def read_at(image, mapping, rva, length):
    for address, size, raw_at in mapping:
        if address <= rva < address + size:
            start = raw_at + rva - address
            return image[start:start + length]
    raise NotAProgram(f"RVA {rva:#x} lies in no section")


def resources(image):
    """Every resource as {type: {name: bytes}}, names and types being the
    numbers or strings of the directory, one language each."""
    mapping, root = resource_section(image)

    def directory(offset):
        header = read_at(image, mapping, root + offset, 16)
        named, numbered = struct.unpack_from("<12xHH", header)
        for i in range(named + numbered):
            name, target = struct.unpack(
                "<II", read_at(image, mapping, root + offset + 16 + 8 * i, 8))
            if name & 0x80000000:
                at = root + (name & 0x7FFFFFFF)
                length = struct.unpack("<H", read_at(image, mapping, at, 2))[0]
                name = read_at(image, mapping, at + 2,
                               2 * length).decode("utf-16-le")
            yield name, target

    found = {}
    for kind, kind_target in directory(0):
        entries = found.setdefault(kind, {})
        for name, name_target in directory(kind_target & 0x7FFFFFFF):
            for _, language_target in directory(name_target & 0x7FFFFFFF):
                rva, size = struct.unpack(
                    "<II", read_at(image, mapping, root + language_target, 8))
                entries[name] = read_at(image, mapping, rva, size)
    return found


def version_info(data):
    """The fixed file and product versions as tuples, and the strings of
    StringFileInfo, from a VS_VERSIONINFO block."""
    def block(at):
        length, value_length, is_text = struct.unpack_from("<HHH", data, at)
        key_end = at + 6
        while data[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = data[at + 6:key_end].decode("utf-16-le")
        value_at = (key_end + 2 + 3) & ~3
        value_size = value_length * 2 if is_text else value_length
        children_at = (value_at + value_size + 3) & ~3
        return key, data[value_at:value_at + value_size], children_at, \
            at + length

    def children(start, end):
        while start < end:
            key, value, first_child, next_at = block(start)
            yield key, value, first_child, next_at
            start = (next_at + 3) & ~3

    key, fixed, first_child, end = block(0)
    if key != "VS_VERSION_INFO" or len(fixed) < 52:
        raise NotAProgram("the version resource has no VS_VERSION_INFO")
    signature, _, file_ms, file_ls, product_ms, product_ls = \
        struct.unpack_from("<IIIIII", fixed)
    if signature != 0xFEEF04BD:
        raise NotAProgram("the fixed version information is damaged")

    def numbers(ms, ls):
        return (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)

    strings = {}
    for key, _, child, child_end in children(first_child, end):
        if key != "StringFileInfo":
            continue
        for _, _, table_child, table_end in children(child, child_end):
            for name, value, _, _ in children(table_child, table_end):
                strings[name] = value.decode("utf-16-le").rstrip("\0")
    return numbers(file_ms, file_ls), numbers(product_ms, product_ls), strings


def check_version(entries, version, copyright_line):
    problems = []
    if 1 not in entries:
        return ["no version information"]
    file_version, product_version, strings = version_info(entries[1])
    major, minor = (int(part) for part in version.split("."))
    for what, numbers in (("file", file_version),
                          ("product", product_version)):
        if numbers != (major, minor, 0, 0):
            problems.append(f"{what} version {numbers}, not {version}")
    wanted = {"FileVersion": version, "ProductVersion": version,
              "LegalCopyright": copyright_line, "ProductName": "tarnwick",
              "OriginalFilename": "tarnwick.exe"}
    for name, value in wanted.items():
        if strings.get(name) != value:
            problems.append(f"{name} is {strings.get(name)!r}, not {value!r}")
    if "tarnwick" not in strings.get("FileDescription", ""):
        problems.append("no FileDescription that names tarnwick")
    return problems


def check_icon(found):
    groups = found.get(RT_GROUP_ICON, {})
    if not groups:
        return ["no icon"]
    icons = found.get(RT_ICON, {})
    group = next(iter(groups.values()))
    count = struct.unpack_from("<HHH", group)[2]
    sizes = set()
    problems = []
    for i in range(count):
        width, _, _, _, _, bits, length, number = struct.unpack_from(
            "<BBBBHHIH", group, 6 + 14 * i)
        size = width or 256
        image = icons.get(number, b"")
        if len(image) != length or not (image.startswith(b"\x89PNG") or
                                        image.startswith(b"\x28\0\0\0")):
            problems.append(f"the {size}-pixel icon image is missing or "
                            f"damaged")
        sizes.add(size)
    if not ICON_SIZES <= sizes:
        problems.append(f"the icon has the sizes {sorted(sizes)}, not all "
                        f"of {sorted(ICON_SIZES)}")
    return problems


def check_manifest(entries):
    if 1 not in entries:
        return ["no manifest"]
    try:
        root = ElementTree.fromstring(entries[1])
    except ElementTree.ParseError as error:
        return [f"the manifest is no XML: {error}"]
    problems = []
    if root.tag != ASM_V1 + "assembly":
        problems.append("the manifest is no assembly")
    levels = [element.get("level") for element in
              root.iter(ASM_V3 + "requestedExecutionLevel")]
    if levels != ["asInvoker"]:
        problems.append(f"execution level {levels}, not asInvoker")
    declared = {element.get("Id") for element in
                root.iter(COMPATIBILITY + "supportedOS")}
    for identifier, name in SUPPORTED_OS.items():
        if identifier not in declared:
            problems.append(f"the manifest does not name {name}")
    long_paths = [(element.text or "").strip().lower() for element in
                  root.iter(SETTINGS_2016 + "longPathAware")]
    if long_paths != ["true"]:
        problems.append("the manifest does not declare long paths")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--copyright", required=True)
    options = parser.parse_args()
    with open(options.program, "rb") as program:
        image = program.read()
    try:
        found = resources(image)
        problems = (check_version(found.get(RT_VERSION, {}), options.version,
                                  options.copyright) +
                    check_icon(found) +
                    check_manifest(found.get(RT_MANIFEST, {})))
    except (NotAProgram, struct.error) as error:
        problems = [f"not a readable Windows program: {error}"]
    for problem in problems:
        print(f"{options.program}: {problem}")
    if problems:
        return 1
    print(f"{options.program}: version {options.version}, icon and manifest "
          f"are in place")
    return 0


if __name__ == "__main__":
    sys.exit(main())
