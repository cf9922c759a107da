#!/usr/bin/env python3
"""Writes the dice football sample: samples/dice_football/collection.json (the host's collection
configuration, 448 stickers) and samples/dice_football/game_config.json (the remote game
configuration, eight clubs).

Each club plays six stickers of its own page of the album (page k holds stickers 30k+1 to
30k+30; the club plays the first six). The user owns every sticker of the first four clubs, three
of the fifth and one of the sixth: 28 stickers, four complete clubs and four incomplete ones.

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
PAGE = 30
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
OWNED_PER_CLUB = [6, 6, 6, 6, 3, 1, 0, 0]

FIRST = ["Luca", "Marco", "Davide", "Noah", "Elia", "Tomas", "Ilan", "Omar", "Leo", "Sami",
         "Nico", "Pavel", "Rafa", "Yuri", "Dario", "Ari", "Enzo", "Milo", "Theo", "Jonas"]
LAST = ["Rossi", "Ferri", "Costa", "Brandt", "Levi", "Moreau", "Sousa", "Haddad", "Novak",
        "Keller", "Amato", "Ricci", "Weber", "Cohen", "Lund", "Marin", "Berger", "Conti"]


def club_sticker_ids(k):
    return [str(PAGE * k + i) for i in range(1, 7)]


def owned():
    out = set()
    for k, count in enumerate(OWNED_PER_CLUB):
        out.update(club_sticker_ids(k)[:count])
    return out


def player_name(n):
    rng = random.Random(n * 7919)
    return f"{rng.choice(FIRST)} {rng.choice(LAST)}"


def sticker(n, mine):
    key = str(n)
    return {
        "progressive": key,
        "sticker_number": key,
        "title": player_name(n),
        "icon": f"{BASE}/stickers/{n}.png",
        "banner_mid": f"{BASE}/stickers/{n}.png",
        "scanFlag": key in mine,
    }


def collection():
    mine = owned()
    return {
        "collectionId": "sampleclubs",
        "collectionName": "Sample Clubs",
        "collectionCoverImage": f"{BASE}/cover.png",
        "config_url": f"{BASE}/game_config.json",
        "country": "IT",
        "stickers": {str(n): sticker(n, mine) for n in range(1, STICKER_COUNT + 1)},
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
