%
SKIP nowhere
