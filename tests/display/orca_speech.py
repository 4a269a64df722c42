#!/usr/bin/python3
"""Runs Orca with its debug output, what it speaks included ("SPEECH OUTPUT: '...'" lines),
written into LOG line by line, so that a test can read what Orca has said so far. Orca's own
--debug-file writes in blocks, which a running test would see only in part.

Usage: orca_speech.py LOG [ORCA ARGUMENTS...]
"""
import runpy
import sys

from orca import debug

log = sys.argv[1]
debug.debugLevel = debug.LEVEL_ALL
debug.eventDebugLevel = debug.LEVEL_OFF
debug.debugFile = open(log, "w", buffering=1, encoding="utf-8")
sys.argv = ["orca"] + sys.argv[2:]
runpy.run_path("/usr/bin/orca", run_name="__main__")
