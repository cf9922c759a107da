#!/usr/bin/env python3
"""Writes samples/dice_football/collection.json, the dice football collection configuration.

448 stickers; the user owns stickers 1..24 (four complete clubs of six) and 30..33. Addresses
start with ${CONTENT}, which the module replaces with its sample-content base address.
"""
import json
import pathlib
import sys

STICKER_COUNT = 448
OWNED = set(range(1, 25)) | set(range(30, 34))
BASE = "${CONTENT}/dice_football"


def sticker(n):
    return {
        "progressive": str(n),
        "sticker_number": str(n),
        "title": f"Sample sticker {n}",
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


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    out = root / "samples" / "dice_football" / "collection.json"
    if len(sys.argv) > 1:
        out = pathlib.Path(sys.argv[1])
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_text(json.dumps(collection(), indent=2, ensure_ascii=False) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
