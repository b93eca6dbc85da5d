# Renders structure.pdb of the working directory (a chromanneal -pdb file;
# run it as `/usr/bin/python3 -m pymol -cq scripts/render.pml` there)
# into structure.png: the bead chain as a tube of bonds along the chain,
# coloured from its first bead (blue) to its last (red), without a window.
feedback disable, all, everything
set connect_mode, 1
load structure.pdb, beads
hide everything
set stick_radius, 1.2
set sphere_scale, 0.9
show sticks
show spheres
spectrum resi, rainbow, beads
bg_color white
set ray_opaque_background, 1
set ray_shadows, 0
set antialias, 2
set specular, 0.2
orient beads
zoom beads, 5
ray 960, 720
png structure.png, dpi=150
