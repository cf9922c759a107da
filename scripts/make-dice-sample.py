#!/usr/bin/env python3
"""Writes the dice football sample: samples/dice_football/collection.json (the host's collection
configuration, 448 stickers) and samples/dice_football/game_config.json (the remote game
configuration, eight clubs).

Club k (from 0) plays stickers 6k+1 to 6k+6. The user owns stickers 1 to 24 and 30 to 33: the
first four clubs are complete, the fifth lacks five stickers, the sixth three, the last two own
none.

Collection addresses start with ${CONTENT}, which the module (test platform) and stickerhost's
sendfile replace with the sample content base. The game configuration is fetched from that
server as it is, so its addresses are relative to its own address.

Run scripts/make-dice-pictures.py afterwards for the logos and sticker pictures.
"""
import json
import pathlib
import random
import sys

STICKER_COUNT = 448
OWNED = set(range(1, 25)) | set(range(30, 34))
BASE = "${CONTENT}/dice_football"

# name, colour (HTML colour strings in several of their forms), logo file
CLUBS = [
    ("Aurora FC", "#D7263D", "aurora.png"),
    ("Harbour Blues", "#1B4F9C", "harbour.png"),
    ("Green Valley United", "#1E8449", "greenvalley.png"),
    ("Golden Lions", "#F1C40F", "lions.png"),
    ("Violet Rovers", "#6C3483FF", "rovers.png"),
    ("Orange Athletic", "#E67E22", "athletic.png"),
    ("Silver Falcons", "#95A5A6", "falcons.png"),
    ("Black Eagles", "#222", "eagles.png"),
]

FIRST = ["Luca", "Marco", "Davide", "Noah", "Elia", "Tomas", "Ilan", "Omar", "Leo", "Sami",
         "Nico", "Pavel", "Rafa", "Yuri", "Dario", "Ari", "Enzo", "Milo", "Theo", "Jonas"]
LAST = ["Rossi", "Ferri", "Costa", "Brandt", "Levi", "Moreau", "Sousa", "Haddad", "Novak",
        "Keller", "Amato", "Ricci", "Weber", "Cohen", "Lund", "Marin", "Berger", "Conti"]


def club_sticker_ids(k):
    return [str(6 * k + i) for i in range(1, 7)]


def player_name(n):
    rng = random.Random(n * 7919)
    return f"{rng.choice(FIRST)} {rng.choice(LAST)}"


def sticker(n):
    return {
        "progressive": str(n),
        "sticker_number": str(n),
        "title": player_name(n),
        "icon": f"{BASE}/icons/{n}.jpg",
        "banner_mid": f"{BASE}/stickers/{n}.jpg",
        "scanFlag": n in OWNED,
    }


def collection():
    return {
        "collectionId": "sampleclubs",
        "collectionName": "Sample Clubs",
        "collectionCoverImage": f"{BASE}/cover.jpg",
        "config_url": f"{BASE}/game_config.json",
        "country": "IT",
        "stickers": {str(n): sticker(n) for n in range(1, STICKER_COUNT + 1)},
    }


def action_values(k, i):
    # Scores 0 to 9 per die colour; every sticker is strong in two colours and weak in one.
    rng = random.Random(1000 * k + i)
    values = [rng.randint(2, 6) for _ in range(6)]
    strong = rng.sample(range(6), 3)
    values[strong[0]] = rng.randint(7, 9)
    values[strong[1]] = rng.randint(6, 9)
    values[strong[2]] = rng.randint(0, 1)
    return values


def game_config():
    return {
        "instruction_url_placeholder": "instructions/[LANGUAGE].html",
        "country_language_mapping": {"CH": "de", "AT": "de", "IL": "he", "SM": "it"},
        "clubs": [
            {
                "name": name,
                "color": color,
                "logo": f"logos/{logo}",
                "stickers": [
                    {"id": sid, "actions_values": action_values(k, i)}
                    for i, sid in enumerate(club_sticker_ids(k))
                ],
            }
            for k, (name, color, logo) in enumerate(CLUBS)
        ],
    }


def write(path, document):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(json.dumps(document, indent=2, ensure_ascii=False) + "\n", encoding="utf-8")


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    out = root / "samples" / "dice_football"
    if len(sys.argv) > 1:
        out = pathlib.Path(sys.argv[1])
    write(out / "collection.json", collection())
    write(out / "game_config.json", game_config())


if __name__ == "__main__":
    main()
