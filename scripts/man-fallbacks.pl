#!/usr/bin/perl
# Readies a manual page that scdoc wrote for every locale man renders it in. Reads the page
# (roff, UTF-8) on standard input and writes it with a few requests after its .TH line, when it
# holds Japanese or full-width characters:
# - groff's Japanese rules (ja.tmac), by which a line may break between Japanese characters, as
#   it may not otherwise (a Japanese sentence has no blanks to break at);
# - for every Japanese or full-width character in it, a fallback (.fchar) that a device without
#   its glyph draws instead (man's -Tascii or -Tlatin1, under the C locale or another that is not
#   UTF-8): a full-width form of an ASCII character (０, ＠, －) falls back to that character and
#   the long vowel mark ー to a dash, every other one to nothing, so that such a device shows the
#   English that the page puts beside each Japanese text, with no warning for each glyph it
#   lacks. A device that has the glyph (-Tutf8) never uses the fallback.
# Usage: man-fallbacks.pl <page.1 >page-ready.1
use strict;
use warnings;

binmode STDIN, ':encoding(UTF-8)';
binmode STDOUT, ':encoding(UTF-8)';
my @page = <STDIN>;

my %characters;
for my $line (@page) {
  $characters{$_} = 1 for $line =~ /([\x{3000}-\x{30FF}\x{4E00}-\x{9FFF}\x{FF00}-\x{FFEF}])/g;
}
my @requests;
push @requests, ".mso ja.tmac\n" if %characters;
for my $character (sort keys %characters) {
  my $code = ord $character;
  my $fallback = '\&';
  if ($code >= 0xFF01 && $code <= 0xFF5E) {
    $fallback = chr($code - 0xFEE0);
    $fallback = '\e' if $fallback eq '\\';
  } elsif ($code == 0x30FC) {
    $fallback = '-';
  }
  push @requests, sprintf(".fchar \\[u%04X] %s\n", $code, $fallback);
}

my $placed = 0;
for my $line (@page) {
  print $line;
  if (!$placed && $line =~ /^\.TH /) {
    print @requests;
    $placed = 1;
  }
}
die "man-fallbacks.pl: the page has no .TH line\n" unless $placed;
