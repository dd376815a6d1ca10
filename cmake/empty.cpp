// Keeps globbed targets valid while their directories are still empty.
