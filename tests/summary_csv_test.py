#!/usr/bin/env python3
# Placeholder: the summary's read-back test.
import sys
sys.exit(77)
