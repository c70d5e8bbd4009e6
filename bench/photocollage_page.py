#!/usr/bin/python3
"""The yardstick of bench/photo_page.sh: PhotoCollage (Debian's package
photocollage) builds the same 2480 x 3508 page of photos in three columns and
saves it as JPEG, the way its window's "Save" does, without the window.

    photocollage_page.py OUT.jpg PHOTO...
"""
import sys

from photocollage import collage, render


def main():
    out, files = sys.argv[1], sys.argv[2:]
    width, height = 2480, 3508
    photos = render.build_photolist(files)
    page = collage.Page(1.0, height / width, 3)
    for p in photos:
        page.add_cell(p)
    page.adjust()
    page.target_ratio = height / width
    page.adjust_cols_heights()
    page.scale(width / page.w)
    task = render.RenderingTask(page, border_width=0, output_file=out)
    task.run()


if __name__ == '__main__':
    main()
