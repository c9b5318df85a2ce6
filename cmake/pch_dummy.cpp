// Anchor translation unit for targets that only carry a precompiled header.
