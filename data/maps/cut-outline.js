// Cuts the outline of the countries around Italy out of Natural Earth's 1:50m country
// boundaries, as redistributed by the npm package world-atlas 2.0.2 (countries-50m.json), into
// mediterraneo.geojson. Run once, by hand, where the packages are installed:
//   npm install world-atlas@2.0.2 topojson-client@3 && node cut-outline.js
// Every country with a polygon reaching into lon 1..26, lat 32..51 is kept whole; coordinates
// are rounded to 1/1000 of a degree (about 100 m).
const fs = require('fs');
const topojson = require('topojson-client');

const world = JSON.parse(fs.readFileSync('node_modules/world-atlas/countries-50m.json'));
const countries = topojson.feature(world, world.objects.countries);
const inBox = (c) => c[0] >= 1 && c[0] <= 26 && c[1] >= 32 && c[1] <= 51;
const round = (c) => [Math.round(c[0] * 1000) / 1000, Math.round(c[1] * 1000) / 1000];

const features = [];
for (const country of countries.features) {
  const geometry = country.geometry;
  const polygons = geometry.type === 'Polygon' ? [geometry.coordinates]
                 : geometry.type === 'MultiPolygon' ? geometry.coordinates : [];
  const kept = polygons.filter((p) => p[0].some(inBox)).map((p) => p.map((r) => r.map(round)));
  if (kept.length)
    features.push({type: 'Feature', properties: {name: country.properties.name},
                   geometry: {type: 'MultiPolygon', coordinates: kept}});
}
fs.writeFileSync('mediterraneo.geojson', JSON.stringify({type: 'FeatureCollection', features}));
