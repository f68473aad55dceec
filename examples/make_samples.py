#!/usr/bin/env python3
"""Writes the sample extraction files fernwick.xtr and quillan.xtr.

Each client is a readable dictionary of field number -> source text, in the forms the
source package writes (before the converter's rewrites). The lines of a block follow the
package's field sequence, which is read from src/converters/FieldSequence.cpp so that the
samples always match the converters; a field without a line in that sequence is refused.

Usage: python3 examples/make_samples.py            (writes examples/*.xtr)
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SEQUENCE_SOURCE = os.path.join(HERE, "..", "src", "converters", "FieldSequence.cpp")


def field_sequence(name):
    """The field numbers of one package, expanded from its table of ranges."""
    text = open(SEQUENCE_SOURCE, encoding="ascii").read()
    body = re.search(r"k%sRanges\[\]\s*=\s*\{(.*?)\};" % name, text, re.S).group(1)
    fields = []
    for first, last in re.findall(r"\{\s*(\d+)\s*,\s*(\d+)\s*\}", body):
        fields.extend(range(int(first), int(last) + 1))
    return fields


def ben(block, offset):
    """Field number of a beneficiary block's offset (blocks 0-14, offsets 1-37)."""
    return 37 * block + offset


def beneficiary(block, **values):
    """Fields of one beneficiary block, by offset name."""
    offsets = {
        "kind": 1, "first": 2, "initial": 3, "flag": 5, "last": 7, "sin": 8, "bn": 9,
        "org": 10, "contact": 11, "trust_no": 12, "city": 20, "street": 21, "unit": 22,
        "postal": 23, "province": 24, "share_code": 25, "fixed": 26, "share": 27,
        "total_b": 31, "total_a": 32, "income_b": 33, "income_a": 34, "allocation": 36,
    }
    return {ben(block, offsets[key]): text for key, text in values.items()}


def merge(*parts):
    fields = {}
    for part in parts:
        fields.update(part)
    return fields


def lines_of(first_field, rows, width=5, description=True):
    """Income lines: rows of (code, description, amount, second amount, fallback code)."""
    fields = {}
    for r, row in enumerate(rows):
        base = first_field + width * r
        code, desc, amount, second, fallback = row
        slots = [code, desc, amount, second, fallback] if description else [code, amount, second, fallback]
        if any(slots[width:]):
            sys.exit("line row %r has more slots than its %d fields" % (row, width))
        slots = slots[:width]
        for k, text in enumerate(slots):
            if text:
                fields[base + k] = text
    return fields


def amount_rows(first_fields, second_fields, values):
    """Line-table rows: values[i] = (first amount, second amount) for the i-th row."""
    fields = {}
    for (a, b), (first, second) in zip(zip(first_fields, second_fields), values):
        if first:
            fields[a] = first
        if second:
            fields[b] = second
    return fields


# ---------------------------------------------------------------------------------------
# Fernwick clients (type "FW3"): rates as fractions, shares in millionths, yes-flags 1/0,
# share classes as full words, the signing officer's full name in one field.
# ---------------------------------------------------------------------------------------

FERNWICK_CLIENTS = [
    # An Ontario family trust with two individual beneficiaries and a holding company,
    # a rented duplex, investment income, donations, two trustees and private shares.
    merge(
        {
            1028: "HARR-0417", 1029: "E", 1030: "T3-21458830", 1031: "Harrowgate Family Trust",
            1032: "31-12-2024", 1397: "Ontario", 1398: "482 117 305", 1399: "1", 1400: "4",
            1368: "15-06-2011", 1369: "5", 1373: "Family trust", 1376: "1", 1381: "0",
            1374: "1", 1385: "0",
            1440: "Daniel Harrowgate", 1442: "Mr.", 1423: "416-555-0142",
            1415: "c/o Daniel Harrowgate", 1421: "88 Glenrose Avenue", 1422: "Suite 4",
            1408: "Toronto", 1413: "ON", 1412: "M4T 1K5", 1416: "416-555-0142",
            1435: "c/o Priya Harrowgate", 1424: "88 Glenrose Avenue", 1426: "Toronto",
            1433: "Ontario", 1432: "M4T 1K5",
        },
        beneficiary(0, kind="2", first="Olivia", initial="M", last="Harrowgate",
                    sin="527 614 838", street="12 Birchmount Road", unit="301", city="Ottawa",
                    province="ON", postal="K1N 6N5", share_code="1", share="500000"),
        beneficiary(1, kind="2", first="Thomas", initial="J", last="Harrowgate",
                    sin="611-402-977", street="2210 Oak Bay Avenue", city="Victoria",
                    province="BC", postal="V8R 1G4", share_code="1", share="300000"),
        beneficiary(2, kind="3", org="Harrowgate Holdings Inc.", bn="81234 5678 RC0001",
                    street="400 University Avenue", unit="1200", city="Toronto",
                    province="Ontario", postal="M5G 1S5", share_code="2", allocation="1",
                    fixed="12000"),
        # Rental statement: a duplex, half owned, lines of income and expenses.
        {
            1171: "Harrowgate Family Trust", 1167: "Toronto", 1169: "ON",
            1168: "M4T 1K5", 1173: "145-147 Pape Avenue, Toronto", 1172: "50",
            1220: "Duplex", 1221: "2 units", 1222: "31-12-2023", 1223: "50",
            1205: "1", 1206: "0.04", 1204: "Building - Pape Avenue",
            1209: "8", 1210: "0.20", 1208: "Appliances",
        },
        lines_of(1174, [
            ("1", "Gross rents", "38400.00", "", ""),
            ("8", "Property taxes", "5120.40", "", ""),
            ("9", "Insurance", "1860.00", "", ""),
            ("", "Repairs and maintenance", "2475.13", "", "14"),
            ("10.1", "Mortgage interest", "9312.77", "", ""),
            ("20", "Utilities", "1204.50", "", ""),
        ]),
        # Investment income, dividends and capital gains in the line tables.
        amount_rows(range(1106, 1086, -1), range(1126, 1106, -1), [
            ("1842.17", ""), ("", ""), ("12450.00", ""), ("3308.25", ""), ("", ""),
            ("640.00", ""),
        ]),
        amount_rows(range(874, 867, -1), range(881, 874, -1), [
            ("26500.00", ""), ("1325.00", ""), ("", ""), ("480.00", ""),
        ]),
        amount_rows(range(1066, 1046, -1), range(1086, 1066, -1), [
            ("9875.50", ""), ("4100.00", ""),
        ]),
        {933: "1500.00", 932: "250.00", 931: "100.00", 926: "4200.00", 927: "385.00",
         900: "100.50", 901: "200.75"},
        {1039: "12000.00", 1038: "3300.00", 1037: "640.00"},
        # Shares of a private corporation held by the trust.
        {1341: "Harrowgate Holdings Inc.", 1342: "Class A common", 1343: "1000",
         1344: "100.00", 1345: "845000.00",
         1346: "Harrowgate Holdings Inc.", 1347: "Class B preferred", 1348: "500",
         1349: "50000.00", 1350: "50000.00"},
    ),
    # A British Columbia estate: the late owner's consulting business, wound up during the
    # year, one executor, a charity as beneficiary.
    merge(
        {
            1028: "DOWL-1180", 1029: "E", 1030: "T3-30917741", 1031: "Estate of Margaret Ellen Dowling",
            1032: "30-09-2024", 1397: "British Columbia", 1398: "730 412 966", 1399: "2",
            1404: "1", 1367: "14-10-2023", 1379: "1", 1380: "2023",
            1440: "Robert Dowling", 1442: "MR", 1423: "604-555-0119",
            1415: "c/o Robert Dowling", 1421: "5571 Cambie Street", 1408: "Vancouver",
            1413: "BC", 1412: "V5Z 3A2", 1416: "604-555-0119",
        },
        beneficiary(0, kind="2", first="Robert", initial="A", last="Dowling",
                    sin="046 454 286", street="5571 Cambie Street", city="Vancouver",
                    province="British Columbia", postal="V5Z 3A2", share_code="1",
                    share="600000"),
        beneficiary(1, kind="4", org="Dowling Family Foundation", trust_no="T45128832",
                    street="1030 West Georgia Street",
                    city="Vancouver", province="BC", postal="V6E 2Y3", share_code="",
                    share="400000"),
        # Business statement: consulting practice.
        {
            561: "Margaret Ellen Dowling", 557: "Vancouver",
            559: "BC", 558: "V5Z 3A2", 562: "1",
            641: "Dowling Planning Consultants", 640: "Urban planning services",
            642: "5571 Cambie Street, Vancouver", 655: "541320", 657: "Sole proprietor",
            659: "30-09-2023",
            637: "84250.00", 639: "31480.55",
            644: "10", 645: "0.30", 643: "Computer equipment",
            647: "8", 648: "0.20", 646: "Office furniture",
        },
        lines_of(563, [
            ("1", "Consulting fees", "84250.00", "", ""),
            ("8", "Advertising", "1250.00", "", ""),
            ("9", "Office rent", "14400.00", "", ""),
            ("14.1", "Professional fees", "3875.00", "", ""),
            ("45", "Motor vehicle expenses", "6230.45", "", ""),
            ("", "Telephone and utilities", "1980.00", "", "22"),
        ]),
        amount_rows(range(1106, 1086, -1), range(1126, 1106, -1), [
            ("412.88", ""), ("", ""), ("2210.00", ""),
        ]),
        {933: "5000.00", 932: "1200.00", 926: "9800.00", 902: "50.00", 903: "75.40"},
    ),
    # A Quebec family trust: French texts, province field in French, second (Quebec)
    # amounts, code list B and a farm statement.
    merge(
        {
            1028: "TREM-0032", 1029: "F", 1030: "T3-55120984", 1031: "Fiducie familiale Tremblay",
            1032: "31-12-2024", 1397: "Qu\u00e9bec", 1398: "918 203 774", 1399: "1", 1400: "3",
            1401: "Fiducie discr\u00e9tionnaire", 1368: "02-04-2009", 1369: "5",
            1373: "Fiducie personnelle", 1376: "1", 1377: "1", 1378: "2022",
            1386: "1250.00", 1387: "-40.00", 1388: "1", 1389: "2023", 1394: "1",
            1440: "Jean-Fran\u00e7ois Tremblay", 1442: "Mr.", 1423: "514-555-0163",
            1415: "c/o Jean-Fran\u00e7ois Tremblay", 1421: "1450 rue Sherbrooke Ouest",
            1422: "bureau 800", 1408: "Montr\u00e9al", 1413: "Qu\u00e9bec", 1412: "H3G 1L2",
            1416: "514-555-0163",
            1435: "c/o Sylvie Tremblay", 1424: "32 chemin du Lac", 1426: "L\u00e9vis",
            1433: "QC", 1432: "G6V 4Z9",
        },
        beneficiary(0, kind="2", first="Mathieu", initial="L", last="Tremblay",
                    sin="193 746 201", street="225 boulevard Ren\u00e9-L\u00e9vesque Est",
                    unit="12", city="Qu\u00e9bec", province="Qu\u00e9bec", postal="G1R 2B5",
                    share_code="1", share="500000"),
        beneficiary(1, kind="2", first="\u00c9milie", initial="", last="Tremblay",
                    sin="260 458 113", street="32 chemin du Lac", city="L\u00e9vis",
                    province="PQ", postal="G6V 4Z9", share_code="1", share="500000"),
        # Farm statement: maple syrup and grain.
        {
            939: "3", 945: "Fiducie familiale Tremblay",
            941: "Saint-Isidore", 943: "Qu\u00e9bec", 942: "G0S 2S0",
            1008: "\u00c9rabli\u00e8re Tremblay", 1007: "Sirop d'\u00e9rable et c\u00e9r\u00e9ales",
            1009: "980 rang Saint-Joseph", 1022: "111930", 1024: "Exploitation agricole",
            1026: "1", 1027: "31-12-2023",
            1005: "142600.00", 1006: "142600.00",
            1011: "10", 1012: "0.30", 1010: "Tracteur",
            1014: "8", 1015: "0.20", 1013: "\u00c9vaporateur",
        },
        lines_of(946, [
            ("1", "", "96300.00", "96300.00", ""),
            ("2", "", "46300.00", "46300.00", ""),
            ("9", "", "12480.00", "11900.00", ""),
            ("", "", "8750.00", "", "17"),
            ("41.2", "", "3120.00", "3120.00", ""),
        ], width=4, description=False),
        # Investment income with different Quebec amounts.
        amount_rows(range(1106, 1086, -1), range(1126, 1106, -1), [
            ("2315.40", "2315.40"), ("", ""), ("8900.00", "8420.00"), ("", "0.00"),
        ]),
        amount_rows(range(1146, 1126, -1), range(1166, 1146, -1), [
            ("4500.00", "4380.00"),
        ]),
        {933: "800.00", 938: "800.00", 932: "300.00", 937: "250.00",
         926: "3600.00", 927: "410.00", 928: "520.00"},
        {1046: "2500.00", 1044: "730.00"},
    ),
    # A small Alberta spousal trust with investment income only.
    merge(
        {
            1028: "PINE-0905", 1029: "E", 1030: "T3-60344219", 1031: "Pinecrest Spousal Trust",
            1032: "31-12-2024", 1397: "AB", 1398: "", 1399: "1", 1400: "6",
            1368: "20-01-2015", 1369: "5", 1374: "1",
            1440: "Linda Okonkwo", 1442: "Ms.", 1423: "780-555-0100",
            1415: "Prairie Trust Company", 1421: "10150 100 Street NW", 1422: "Floor 14",
            1408: "Edmonton", 1413: "Alberta",
            1412: "T5J 0P6", 1416: "780-555-0100",
        },
        beneficiary(0, kind="2", first="George", initial="W", last="Pinecrest",
                    sin="130 692 544", street="47 Aspen Ridge Drive", city="Calgary",
                    province="AB", postal="T3H 5G2", share_code="", allocation="1",
                    fixed="18000"),
        amount_rows(range(1106, 1086, -1), range(1126, 1106, -1), [
            ("6120.33", ""), ("", ""), ("1540.00", ""),
        ]),
        {933: "250.00", 926: "1150.00"},
        {1341: "Maple Leaf Equities Ltd.", 1342: "Class A preferred", 1343: "2500",
         1344: "25000.00", 1345: "27250.00"},
    ),
]

# ---------------------------------------------------------------------------------------
# Quillan clients (type "QL"): percentages as percents, shares as income ratios, yes-flags
# "True"/"TRUE", share classes by prefix, first and last names in separate fields.
# ---------------------------------------------------------------------------------------

QUILLAN_CLIENTS = [
    # A Nova Scotia alter ego trust with a rental property and a co-trustee.
    merge(
        {
            1028: "QL-ABERNATHY-2024", 1029: "E", 1030: "T3-71822046",
            1031: "Abernathy Alter Ego Trust", 1032: "31-12-2024", 1397: "Nova Scotia",
            1398: "573 118 204", 1399: "1", 1400: "901", 1368: "11-03-2016", 1369: "True",
            1366: "True", 1373: "Alter ego trust", 1376: "True", 1375: "True", 1385: "False",
            1440: "Abernathy", 1443: "Helen", 1442: "Mrs", 1423: "902-555-0134",
            1444: "Co-trustee", 1445: "Ian Abernathy",
            1415: "c/o Helen Abernathy", 1421: "19 Coburg Road", 1422: "Apt 2", 1408: "Halifax",
            1413: "NS", 1412: "B3H 1Z4", 1417: "902-555-0134", 1410: "Canada",
            1435: "c/o Ian Abernathy", 1424: "7 Ferry Street", 1426: "Lunenburg",
            1433: "Nova Scotia", 1432: "B0J 2C0", 1436: "902-555-0190",
        },
        beneficiary(0, kind="2", first="Helen", initial="R", last="Abernathy",
                    sin="384 221 976", flag="TRUE", street="19 Coburg Road", unit="2",
                    city="Halifax", province="NS", postal="B3H 1Z4", allocation="1",
                    income_a="250", total_a="1000", income_b="300", total_b="1000"),
        # Rental statement: a cottage rented in summer.
        {
            1170: "Helen", 1171: "Abernathy", 1167: "Halifax", 1169: "NS",
            1168: "B3H 1Z4", 1173: "212 Shore Road, Mahone Bay", 1172: "100",
            1220: "Seasonal cottage", 1221: "1 unit", 1222: "31-12-2023",
            1205: "1", 1206: "4",
        },
        lines_of(1174, [
            ("1", "", "18600.00", "", ""),
            ("8", "", "3310.25", "", ""),
            ("9", "", "1425.00", "", ""),
        ]),
        amount_rows(range(1106, 1086, -1), range(1126, 1106, -1), [
            ("3110.45", ""), ("", ""), ("", ""), ("780.00", ""),
        ]),
        {933: "2000.00", 932: "500.00", 926: "2750.00", 927: "120.00",
         904: "150.00", 905: "25.50", 916: "300.00", 917: "12.75"},
        {1338: "1250.00", 1340: "400.00"},
    ),
    # A Manitoba testamentary trust with a family business and private shares.
    merge(
        {
            1028: "QL-OKAFOR", 1029: "E", 1030: "T3-84410335",
            1031: "Okafor Testamentary Trust", 1032: "31-12-2024", 1397: "Manitoba",
            1398: "612 450 378", 1399: "902", 1404: "T3M", 1367: "28-08-2022",
            1381: "True", 1382: "True", 1383: "2022",
            1440: "Okafor", 1443: "Chidi", 1442: "Mr", 1423: "204-555-0171",
            1415: "c/o Chidi Okafor", 1421: "380 Wellington Crescent", 1408: "Winnipeg",
            1413: "MB", 1412: "R3M 0A2", 1417: "204-555-0171", 1410: "Canada",
        },
        beneficiary(0, kind="2", first="Adaeze", initial="N", last="Okafor",
                    sin="507 331 248", street="44 Kingsway", city="Winnipeg",
                    province="Manitoba", postal="R3M 0G9", allocation="1", income_a="1",
                    total_a="2", income_b="1", total_b="2"),
        beneficiary(1, kind="5", org="Okafor Education Fund", contact="c/o Chidi Okafor",
                    street="380 Wellington Crescent", city="Winnipeg", province="MB",
                    postal="R3M 0A2", allocation="1", income_a="1", total_a="2",
                    income_b="1", total_b="2"),
        # Business statement: the family's bakery.
        {
            560: "Chidi", 561: "Okafor", 556: "1090 Portage Avenue", 557: "Winnipeg",
            559: "Manitoba", 558: "R3G 0S1", 562: "2",
            641: "Okafor Family Bakery", 640: "Bread and pastries",
            642: "1090 Portage Avenue, Winnipeg", 655: "311811", 659: "31-12-2023",
            637: "212900.00", 639: "38215.60",
            644: "8", 645: "20",
            647: "10", 648: "30",
        },
        lines_of(563, [
            ("1", "Sales", "212900.00", "", ""),
            ("8", "Flour and ingredients", "61240.00", "", ""),
            ("9", "Wages", "72300.00", "", ""),
            ("10.1", "Interest on equipment loan", "2140.40", "", ""),
            ("1.3", "Rent", "24000.00", "", ""),
            ("CEC", "Goodwill", "15000.00", "", ""),
        ]),
        {933: "1000.00", 926: "5400.00", 1339: "2500.00"},
        {1341: "Okafor Family Bakery Ltd.", 1342: "A common", 1343: "100",
         1344: "100.00", 1345: "410000.00",
         1346: "Okafor Family Bakery Ltd.", 1347: "B pref", 1348: "200",
         1349: "20000.00", 1350: "20000.00"},
    ),
    # A Quebec trust from Quillan: second amounts, code list B and a farm statement.
    merge(
        {
            1028: "QL-GAGNON-LEV", 1029: "Fran\u00e7ais", 1030: "T3-90218357",
            1031: "Fiducie Gagnon-L\u00e9vesque", 1032: "31-12-2024", 1397: "QC",
            1398: "305 882 419", 1399: "1", 1400: "1", 1368: "05-05-2012", 1369: "False",
            1366: "True", 1376: "True",
            1386: "880.00", 1387: "315.00", 1390: "True", 1391: "2023", 1395: "True",
            1440: "Gagnon", 1443: "Isabelle", 1442: "Mrs", 1423: "819-555-0148",
            1446: "Conseill\u00e8re", 1447: "Nathalie Roy",
            1415: "c/o Isabelle Gagnon", 1421: "75 rue Principale", 1408: "Sherbrooke",
            1413: "Qu\u00e9bec", 1412: "J1H 1A1", 1417: "819-555-0148", 1410: "Canada",
        },
        beneficiary(0, kind="2", first="Isabelle", initial="M", last="Gagnon",
                    sin="294 617 835", flag="true", street="75 rue Principale",
                    city="Sherbrooke", province="Qu\u00e9bec", postal="J1H 1A1",
                    allocation="1", income_a="600", total_a="1000", income_b="600",
                    total_b="1000"),
        beneficiary(1, kind="2", first="Luc", initial="", last="L\u00e9vesque",
                    sin="311 204 658", street="8 avenue des \u00c9rables", city="Magog",
                    province="QC", postal="J1X 3W2", allocation="1", income_a="400",
                    total_a="1000", income_b="400", total_b="1000"),
        # Farm statement: dairy.
        {
            939: "1", 944: "Isabelle", 945: "Gagnon", 940: "1200 chemin de la Ferme",
            941: "Coaticook", 943: "QC", 942: "J1A 2S5",
            1008: "Ferme laiti\u00e8re Gagnon", 1007: "Lait", 1009: "1200 chemin de la Ferme",
            1022: "112120", 1026: "2", 1027: "31-12-2023",
            1005: "318400.00", 1006: "318400.00", 1011: "10", 1012: "30",
        },
        lines_of(946, [
            ("1", "", "298000.00", "298000.00", ""),
            ("2", "", "20400.00", "20400.00", ""),
            ("9", "", "65200.00", "61800.00", ""),
        ], width=4, description=False),
        lines_of(986, [
            ("20", "", "4100.00", "3900.00", ""),
        ], width=3, description=False),
        amount_rows(range(1106, 1086, -1), range(1126, 1106, -1), [
            ("1280.00", "1280.00"), ("", ""), ("5600.00", "5150.00"),
        ]),
        {933: "600.00", 938: "600.00", 926: "4100.00", 928: "615.00"},
    ),
]


def write_file(path, header, sequence, clients):
    position = {field: line for line, field in enumerate(sequence)}
    out = [header]
    for number, fields in enumerate(clients, start=1):
        unknown = sorted(f for f in fields if f not in position)
        if unknown:
            sys.exit("%s client %d: fields without a line: %s" % (path, number, unknown))
        block = [""] * len(sequence)
        for field, text in fields.items():
            block[position[field]] = text
        out.append("#{/S%d" % number)
        out.extend(block)
        out.append("####")
    with open(path, "wb") as f:
        f.write(("\r\n".join(out) + "\r\n").encode("cp1252"))


def main():
    write_file(os.path.join(HERE, "fernwick.xtr"), "#{FW3 T3 extract 2024.2 V2024",
               field_sequence("Fernwick"), FERNWICK_CLIENTS)
    write_file(os.path.join(HERE, "quillan.xtr"), "#{QL T3 extract 24.1 V2024",
               field_sequence("Quillan"), QUILLAN_CLIENTS)


if __name__ == "__main__":
    main()
